#pragma once
// The common-archiver layer's option set. The one-letter options are the switches of
// the LHA-style command lines the members build; -1 (or an empty text) means "not given".

#include "engine/ArchiveTypes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Whether wildcards, recursion and date limits of a pack request are left to the library or
// resolved by the layer first.
enum TPackFilter : quint8 { PfArchiver, PfComponent };

// For which operations the file list travels in a response file (bit k = value k).
enum TResFileUse : quint8 { RuOnPack, RuOnUnpack, RuOnRemoveItem, RuOnUpdate };
using TResFileUsage = quint8;
constexpr TResFileUsage resFileBit(TResFileUse use)
{
    return TResFileUsage(1u << use);
}

struct TArchiverOptions
{
    qint8 SevenMethod = -1; // 0 PPMd, 1 LZMA, 2 BCJ2 chain

    qint8 A = -1, C = -1, E = -1, F = -1, H = -1, I = -1, L = -1, M = -1, N = -1, O = -1, P = -1,
          R = -1, S = -1, T = -1, U = -1;
    QString W; // work folder
    qint8 X = -1, Y = -1, Z = -1;

    qint8 Jc = -1, Jd = -1, Je = -1, Jf = -1, Jh = -1, Ji = -1, Jm = -1, Jn = -1;
    QString Jo;  // date "from"
    QString Job; // date "to"
    qint8 Jp = -1, Jr = -1, Jsb = -1, Jsc = -1, Jsd = -1, Jse = -1, Jsf = -1, Jsl = -1, Jso = -1,
          Jss = -1, Jst = -1, Jsv = -1, Jsz = -1, Jw = -1;
    QStringList Jx; // names to exclude
    qint8 Jyc = -1, Jyd = -1, Jyk = -1, Jyn = -1, Jyo = -1;
    QString Jz;

    qint8 Ga = -1, Gd = -1, Ge = -1, Gf = -1, Gj = -1, Gm = -1, Gn = -1, Go = -1, Gp = -1;
    QString Gr;
    qint8 Gs = -1, Gu = -1, Gw = -1;

    QString UserOptions;  // appended after the switches
    QString UserFileList; // appended after the file names

    TPackFilter PackFilter = PfComponent;

    QString ResFileName; // empty: no response file
    TResFileUsage ResFileUsage =
        resFileBit(RuOnPack) | resFileBit(RuOnUnpack) | resFileBit(RuOnRemoveItem);

    void Assign(const TArchiverOptions &other) { *this = other; }
};
