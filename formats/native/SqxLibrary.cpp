/*
 * Binds the thirteen SQX entry points and wraps each call. A wrapper returns NotLoaded (-1), or
 * does nothing, when its pointer is null, so calls made after a failed load or after unload fail
 * with -1 instead of calling through a null pointer. Names reach the module in the local file-name
 * encoding.
 */
#include "formats/native/SqxLibrary.h"

#include <QFile>

bool SqxFunctions::bindAll(const ModuleLoader &loader, SqxFunctions &f)
{
    // The && chain stops at the first bindTo that returns false, so the members after it are not
    // bound by this call.
    return loader.bindTo(f.initFileList, "SqxInitFileList") &&
           loader.bindTo(f.doneFileList, "SqxDoneFileList") &&
           loader.bindTo(f.addFileList, "SqxAddFileList") &&
           loader.bindTo(f.initArcFileList, "SqxInitArcFileList") &&
           loader.bindTo(f.doneArcFileList, "SqxDoneArcFileList") &&
           loader.bindTo(f.addArchiveComment, "SqxAddArchiveComment") &&
           loader.bindTo(f.addFileComments, "SqxAddFileComments") &&
           loader.bindTo(f.repairFiles, "SqxRepairFiles") &&
           loader.bindTo(f.listFiles, "SqxListFiles") &&
           loader.bindTo(f.extractFiles, "SqxExtractFiles") &&
           loader.bindTo(f.testFiles, "SqxTestFiles") && loader.bindTo(f.addFiles, "SqxAddFiles") &&
           loader.bindTo(f.deleteFiles, "SqxDeleteFiles");
}

int SqxLibrary::load(const QString &path)
{
    // Clearing first means no pointer left from an earlier load can be used with this module.
    m_functions = SqxFunctions();
    return loadModuleFunctions(m_loader, path, m_functions, &SqxFunctions::bindAll) ? 0 : NotLoaded;
}

void SqxLibrary::unload()
{
    m_loader.unload();
    // The pointers are cleared once the module is gone, so every wrapper then answers NotLoaded or
    // does nothing.
    m_functions = SqxFunctions();
}

void SqxLibrary::initFileList(SqxFileList &list) const
{
    // Without the module there is nothing to initialise, and the list stays as the caller passed
    // it.
    if (m_functions.initFileList)
        m_functions.initFileList(&list);
}

void SqxLibrary::doneFileList(SqxFileList &list) const
{
    if (m_functions.doneFileList)
        m_functions.doneFileList(&list);
}

int SqxLibrary::addFileList(const QString &fileName, SqxFileList &list) const
{
    if (!m_functions.addFileList)
        return NotLoaded;
    // The encoded QByteArray is a temporary that lives until the end of this full expression, so
    // constData is valid for the whole call and no longer.
    return m_functions.addFileList(QFile::encodeName(fileName).constData(), &list);
}

void SqxLibrary::initArcFileList(SqxArcFileList &list) const
{
    if (m_functions.initArcFileList)
        m_functions.initArcFileList(&list);
}

void SqxLibrary::doneArcFileList(SqxArcFileList &list) const
{
    if (m_functions.doneArcFileList)
        m_functions.doneArcFileList(&list);
}

int SqxLibrary::listFiles(const QString &archive, SqxFileList &files, SqxArcFileList &list,
                          SqxArchiveInfo &info, SqxOptions &options, SqxCallback callback,
                          void *parameter) const
{
    if (!m_functions.listFiles)
        return NotLoaded;
    return m_functions.listFiles(QFile::encodeName(archive).constData(), &files, &list, &info,
                                 &options, callback, parameter);
}

int SqxLibrary::extractFiles(const QString &archive, SqxFileList &files, SqxOptions &options,
                             SqxCallback callback, void *parameter) const
{
    if (!m_functions.extractFiles)
        return NotLoaded;
    return m_functions.extractFiles(QFile::encodeName(archive).constData(), &files, &options,
                                    callback, parameter);
}

int SqxLibrary::testFiles(const QString &archive, SqxCallback callback, void *parameter) const
{
    if (!m_functions.testFiles)
        return NotLoaded;
    // The test call takes only the archive name and the callback; no file list or options reach
    // the module.
    return m_functions.testFiles(QFile::encodeName(archive).constData(), callback, parameter);
}

int SqxLibrary::addFiles(const QString &archive, SqxFileList &files, SqxCompression &compression,
                         SqxCallback callback, void *parameter) const
{
    if (!m_functions.addFiles)
        return NotLoaded;
    return m_functions.addFiles(QFile::encodeName(archive).constData(), &files, &compression,
                                callback, parameter);
}

int SqxLibrary::deleteFiles(const QString &archive, SqxFileList &files, SqxOptions &options,
                            SqxCallback callback, void *parameter) const
{
    if (!m_functions.deleteFiles)
        return NotLoaded;
    return m_functions.deleteFiles(QFile::encodeName(archive).constData(), &files, &options,
                                   callback, parameter);
}
