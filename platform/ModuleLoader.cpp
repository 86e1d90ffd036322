/*
 * Wraps one dlopen handle with move-only ownership. Loading closes any previous handle and records
 * the path and the dynamic loader's error text; unload or the destructor closes the handle. symbol
 * looks names up in the current handle and gives null without one.
 */
#include "platform/ModuleLoader.h"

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
    if (this != &other) {
        // The handle already held is closed before the other one's is taken.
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
    if (path.isEmpty() || !info.isFile()) {
        m_error = QStringLiteral("Module not found: %1").arg(m_path);
        return false;
    }
    // Clears any earlier error, so the dlerror after a failed dlopen reports this call.
    dlerror();
    // RTLD_NOW resolves every symbol during loading, so missing ones fail here rather than at a
    // later call; RTLD_LOCAL keeps the module's symbols out of later lookups.
    m_handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *reason = dlerror();
        m_error = reason ? QString::fromLocal8Bit(reason)
                         : QStringLiteral("Cannot load module: %1").arg(m_path);
        return false;
    }
    return true;
}

bool ModuleLoader::loadSystemLibrary(const QString &fileName)
{
    unload();
    m_error.clear();
    m_path = fileName;
    dlerror();
    // A bare file name lets the dynamic loader search its usual paths. RTLD_NODELETE keeps the
    // library mapped after dlclose.
    m_handle =
        dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        const char *reason = dlerror();
        m_error = reason ? QString::fromLocal8Bit(reason)
                         : QStringLiteral("Cannot load library: %1").arg(fileName);
        return false;
    }
    return true;
}

void ModuleLoader::unload()
{
    if (m_handle) {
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
