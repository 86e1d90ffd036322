#pragma once
// The SQX module sqx.so as TCakSqxSdk uses it: loaded by full path with all thirteen entry points
// bound, or not at all. Each call goes through a wrapper that answers -1 (or does nothing) when
// the module is not loaded, so a sequence of calls after a failed load needs no guards.

#include "modules/abi/SqxModule.h"
#include "platform/loader/ModuleLoader.h"

#include <QString>

struct SqxFunctions
{
    SqxInitFileListFn initFileList = nullptr;
    SqxDoneFileListFn doneFileList = nullptr;
    SqxAddFileListFn addFileList = nullptr;
    SqxInitArcFileListFn initArcFileList = nullptr;
    SqxDoneArcFileListFn doneArcFileList = nullptr;
    SqxAddArchiveCommentFn addArchiveComment = nullptr;
    SqxAddFileCommentsFn addFileComments = nullptr;
    SqxRepairFilesFn repairFiles = nullptr;
    SqxListFilesFn listFiles = nullptr;
    SqxExtractFilesFn extractFiles = nullptr;
    SqxTestFilesFn testFiles = nullptr;
    SqxAddFilesFn addFiles = nullptr;
    SqxDeleteFilesFn deleteFiles = nullptr;

    // Binds every entry point; false when one is missing.
    static bool bindAll(const ModuleLoader &loader, SqxFunctions &functions);
};

class SqxLibrary
{
public:
    // The result of a call that could not be made: the module or the function is missing.
    static constexpr int NotLoaded = -1;

    // Loads the module at path; NotLoaded, with the module released, when it or one of the
    // thirteen functions is missing; 0 otherwise.
    int load(const QString &path);
    void unload();
    bool isLoaded() const { return m_loader.isLoaded(); }

    void initFileList(SqxFileList &list) const;
    void doneFileList(SqxFileList &list) const;
    int addFileList(const QString &fileName, SqxFileList &list) const;
    void initArcFileList(SqxArcFileList &list) const;
    void doneArcFileList(SqxArcFileList &list) const;
    int listFiles(const QString &archive, SqxFileList &files, SqxArcFileList &list,
                  SqxArchiveInfo &info, SqxOptions &options, SqxCallback callback,
                  void *parameter) const;
    int extractFiles(const QString &archive, SqxFileList &files, SqxOptions &options,
                     SqxCallback callback, void *parameter) const;
    int testFiles(const QString &archive, SqxCallback callback, void *parameter) const;
    int addFiles(const QString &archive, SqxFileList &files, SqxCompression &compression,
                 SqxCallback callback, void *parameter) const;
    int deleteFiles(const QString &archive, SqxFileList &files, SqxOptions &options,
                    SqxCallback callback, void *parameter) const;

private:
    ModuleLoader m_loader;
    SqxFunctions m_functions;
};

// A file list of the module, made on construction and released with the object.
class SqxScopedFileList
{
public:
    explicit SqxScopedFileList(const SqxLibrary &library) : m_library(library)
    {
        m_library.initFileList(m_list);
    }
    ~SqxScopedFileList() { m_library.doneFileList(m_list); }
    SqxScopedFileList(const SqxScopedFileList &) = delete;
    SqxScopedFileList &operator=(const SqxScopedFileList &) = delete;
    SqxFileList &list() { return m_list; }

private:
    const SqxLibrary &m_library;
    SqxFileList m_list{};
};
