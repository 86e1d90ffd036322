#pragma once
// TCakArchiver: the base of every format adapter. The directory owns one instance per registry
// row, binds it with SetDirectory and drives it through CanDo and Process.

#include "engine/ArchiveTypes.h"

class TCakDir2;

class TCakArchiver
{
public:
    explicit TCakArchiver(TCakDir2 *owner);
    virtual ~TCakArchiver();
    TCakArchiver(const TCakArchiver &) = delete;
    TCakArchiver &operator=(const TCakArchiver &) = delete;

    virtual void SetDirectory(TCakDir2 *dir);
    virtual void Process(OperationType op);
    virtual bool CanDo(OperationType op);
    virtual void GetScriptExtensions(QString &extensions);
    virtual void PrepareEngine();
    virtual void ReleaseEngine();
    virtual bool IsAvailable();
    virtual void SetStop(bool value);

    virtual void GetComment(QString &comment);
    virtual void SetComment(const QString &comment);

    bool Stop() const { return m_stop; }

protected:
    TCakDir2 *Dir() const { return m_dir; }
    // Reports "Method not support" (1005) for a code Process does not handle.
    void reportMethodNotSupported();

private:
    TCakDir2 *m_dir = nullptr;
    bool m_stop = false;
};
