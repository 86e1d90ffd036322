/*
 * Declares the column extractors for the .RS listing. The base class holds a fixed caption and a
 * default width. Each descendant overrides GetText, and each except the block-count column also
 * overrides Compare. Headers are passed by non-const reference because GetText may write the
 * header's display caches.
 */
#pragma once
// TColDataExtr and its descendants: the display text of one column for a member of an .RS
// archive, with the column's caption, default width and comparison. They are small enough
// to live together; each descendant only picks one field.

#include "formats/rs/CentralFileHeader.h"

#include <QString>

class TColDataExtr
{
public:
    // Both fields are const, so a column's caption and width are fixed for the object's life.
    TColDataExtr(QString caption, int width) : Caption(std::move(caption)), Width(width) {}
    virtual ~TColDataExtr() = default;

    virtual QString GetText(TCentralFileHeader &header) const = 0;
    // 1, 0 or -1; 0 for columns without an order.
    virtual int Compare(TCentralFileHeader &, TCentralFileHeader &) const { return 0; }

    const QString Caption;
    const int Width;
};

class TNameColDataExtr : public TColDataExtr
{
public:
    TNameColDataExtr() : TColDataExtr(QStringLiteral("Name"), 140) {}
    QString GetText(TCentralFileHeader &header) const override;
    int Compare(TCentralFileHeader &a, TCentralFileHeader &b) const override;
};

class TSizeColDataExtr : public TColDataExtr
{
public:
    TSizeColDataExtr() : TColDataExtr(QStringLiteral("Size"), 100) {}
    QString GetText(TCentralFileHeader &header) const override;
    int Compare(TCentralFileHeader &a, TCentralFileHeader &b) const override;
};

class TPackedColDataExtr : public TColDataExtr
{
public:
    TPackedColDataExtr() : TColDataExtr(QStringLiteral("Packed"), 100) {}
    QString GetText(TCentralFileHeader &header) const override;
    int Compare(TCentralFileHeader &a, TCentralFileHeader &b) const override;
};

class TTimeColDataExtr : public TColDataExtr
{
public:
    TTimeColDataExtr() : TColDataExtr(QStringLiteral("Time"), 120) {}
    QString GetText(TCentralFileHeader &header) const override;
    int Compare(TCentralFileHeader &a, TCentralFileHeader &b) const override;
};

class TRatioColDataExtr : public TColDataExtr
{
public:
    TRatioColDataExtr() : TColDataExtr(QStringLiteral("Ratio"), 50) {}
    // Ratio is static so it can be used without a column object; it gives the percentage saved,
    // and 0 for an empty member.
    static int Ratio(const TCentralFileHeader &header);
    QString GetText(TCentralFileHeader &header) const override;
    int Compare(TCentralFileHeader &a, TCentralFileHeader &b) const override;
};

class TTypeNameColDataExtr : public TColDataExtr
{
public:
    TTypeNameColDataExtr() : TColDataExtr(QStringLiteral("Type"), 130) {}
    // GetText is const, yet it writes the type name and icon index into the header.
    QString GetText(TCentralFileHeader &header) const override;
    int Compare(TCentralFileHeader &a, TCentralFileHeader &b) const override;
};

class TNumBlocksColDataExtr : public TColDataExtr
{
public:
    TNumBlocksColDataExtr() : TColDataExtr(QStringLiteral("Blocks"), 50) {}
    // Compare is not overridden, so the base version returns 0 and every pair compares equal.
    QString GetText(TCentralFileHeader &header) const override;
};
