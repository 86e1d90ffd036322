#pragma once
// A shared object loaded at run time by full path; unloaded when the object goes away.

#include <QString>

class ModuleLoader
{
public:
    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader &) = delete;
    ModuleLoader &operator=(const ModuleLoader &) = delete;
    ModuleLoader(ModuleLoader &&other) noexcept;
    ModuleLoader &operator=(ModuleLoader &&other) noexcept;

    // Loads the module at path (never searched for); false with errorString() on failure.
    bool load(const QString &path);
    // Loads a library installed on the system by its file name ("libgcab-1.0.so.0"), found the
    // way a program's own libraries are. It stays mapped until the process ends, also after
    // unload(): libraries that register GObject types must never be unmapped.
    bool loadSystemLibrary(const QString &fileName);
    bool isLoaded() const { return m_handle != nullptr; }
    void unload();
    // Address of an exported C symbol, null when absent.
    void *symbol(const char *name) const;
    template <class Function> Function bind(const char *name) const
    {
        return reinterpret_cast<Function>(symbol(name));
    }
    // Sets function to the symbol's address; false when it is absent.
    template <class Function> bool bindTo(Function &function, const char *name) const
    {
        function = bind<Function>(name);
        return function != nullptr;
    }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    // dlopen of m_path with flags; on failure the linker's reason, else failureText.
    bool open(int flags, const QString &failureText);

    void *m_handle = nullptr;
    QString m_path;
    QString m_error;
};

// A system library's functions, resolved on first use instead of linking the library into every
// program: bindAll(loader, functions) fills the record with ModuleLoader::bindTo and says whether
// every function was found. Null when the library or a function is missing. Meant to be called
// once per record, from a function-local static; the library stays loaded.
template <class Functions, class BindAll>
const Functions *loadSystemFunctions(const QString &fileName, BindAll bindAll)
{
    static ModuleLoader loader;
    static Functions functions;
    if (!loader.loadSystemLibrary(fileName) || !bindAll(loader, functions))
        return nullptr;
    return &functions;
}

// The same for a module of our own loaded by full path into loader: the functions' record is
// filled by bindAll(loader, functions). False, with the module unloaded and the record emptied,
// when the module or one of its functions is missing.
template <class Functions, class BindAll>
bool loadModuleFunctions(ModuleLoader &loader, const QString &path, Functions &functions,
                         BindAll bindAll)
{
    if (loader.load(path) && bindAll(loader, functions))
        return true;
    loader.unload();
    functions = Functions();
    return false;
}
