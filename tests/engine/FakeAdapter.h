#pragma once
// An adapter for directory tests: accepts the codes it is told to, counts the calls it gets and
// lists the entries it is given.

#include "engine/CakArchiver.h"
#include "engine/CakDir2.h"

#include <QList>
#include <functional>
#include <set>

struct FakeEntry
{
    QString folder;
    QString name;
    quint64 size = 0;
    qint64 packed = 0;
    TDateTime time = 0;
    QString crc = {};
    bool encrypted = false;
};

class FakeAdapter : public TCakArchiver
{
public:
    explicit FakeAdapter(TCakDir2 *owner, std::set<OperationType> accepted = {_OpAny, _OpList})
        : TCakArchiver(owner), accepted(std::move(accepted))
    {
    }

    bool CanDo(OperationType op) override
    {
        ++canDoCalls;
        return accepted.count(op) > 0;
    }

    void Process(OperationType op) override
    {
        processed << op;
        if (op == _OpList)
            for (const FakeEntry &e : entries)
                addListedEntry(e.folder, e.name, e.size, e.packed, e.encrypted, e.time, e.crc);
        if (onProcess)
            onProcess(op);
    }

    void GetComment(QString &text) override { text = comment; }
    void SetComment(const QString &text) override { comment = text; }

    std::set<OperationType> accepted;
    QList<FakeEntry> entries;
    QList<OperationType> processed;
    int canDoCalls = 0;
    QString comment;
    std::function<void(OperationType)> onProcess;
};

// Puts a FakeAdapter into a registry row in place of its real adapter; the directory owns it.
inline FakeAdapter *installFake(TCakDir2 &dir, int row,
                                std::set<OperationType> accepted = {_OpAny, _OpList})
{
    auto fake = std::make_unique<FakeAdapter>(&dir, std::move(accepted));
    FakeAdapter *raw = fake.get();
    dir.Archivers[row].Archiver = std::move(fake);
    return raw;
}
