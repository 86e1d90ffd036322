/*
 * Wraps dlopen, dlsym and dlclose around one owned handle. load and loadSystemLibrary each drop
 * any handle already held, clear the error and record m_path, then share open, which stores the
 * dynamic linker's own reason when it gives one. A move hands the handle over and leaves the
 * source with a null handle, so the source's destructor does not close it. symbol and the bind
 * templates in the header read through the handle that is currently open.
 */
#include "platform/loader/ModuleLoader.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <utility>

ModuleLoader::~ModuleLoader()
{
    unload();
}

ModuleLoader::ModuleLoader(ModuleLoader &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error))
{
}

ModuleLoader &ModuleLoader::operator=(ModuleLoader &&other) noexcept
{
    // Guards self-move: without it, unload would close the handle and the exchange would then keep
    // a closed handle.
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool ModuleLoader::load(const QString &path)
{
    unload();
    m_error.clear();
    // An absolute path keeps dlopen from searching the library path for a bare name.
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    // An empty path is refused here, because its absolute form would name the working folder.
    if (path.isEmpty() || !info.isFile()) {
        m_error = QStringLiteral("Module not found: %1").arg(m_path);
        return false;
    }
    return open(RTLD_NOW | RTLD_LOCAL, QStringLiteral("Cannot load module: %1").arg(m_path));
}

bool ModuleLoader::loadSystemLibrary(const QString &fileName)
{
    unload();
    m_error.clear();
    // The name is kept bare here, so dlopen searches the usual library folders for it.
    m_path = fileName;
    return open(RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE,
                QStringLiteral("Cannot load library: %1").arg(fileName));
}

bool ModuleLoader::open(int flags, const QString &failureText)
{
    // Clears any earlier pending error, so the reason read after a failed dlopen belongs to this
    // call.
    dlerror();
    m_handle = dlopen(QFile::encodeName(m_path).constData(), flags);
    if (!m_handle) {
        const char *reason = dlerror();
        m_error = reason ? QString::fromLocal8Bit(reason) : failureText;
        return false;
    }
    return true;
}

void ModuleLoader::unload()
{
    if (m_handle) {
        // A library opened with RTLD_NODELETE stays mapped after this call; only the handle is
        // dropped.
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void *ModuleLoader::symbol(const char *name) const
{
    if (!m_handle || !name)
        return nullptr;
    return dlsym(m_handle, name);
}
