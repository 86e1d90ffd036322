// The name of the volume that follows another: "name.partN.rar" counts up keeping the width
// of N, other names step through .rar, .r00 ... .r99, .s00 ...

#include "modules/unrar/RarHeaders.h"

#include <gtest/gtest.h>

TEST(RarVolumeName, NextVolumeNames)
{
    struct Case
    {
        const char *path;
        const char *next;
    };
    const Case cases[] = {
        {"/a/set.part1.rar", "/a/set.part2.rar"},
        {"/a/set.part09.rar", "/a/set.part10.rar"},
        {"/a/set.part99.rar", "/a/set.part100.rar"},
        {"/a/SET.PART3.RAR", "/a/SET.PART4.RAR"},
        {"/a/set.part1.part7.rar", "/a/set.part1.part8.rar"},
        {"/a/dir.part2.rar/set.part1.rar", "/a/dir.part2.rar/set.part2.rar"},
        {"/a/.part5.rar", "/a/.part6.rar"},
        {"/a/set.rar", "/a/set.r00"},
        {"/a/SET.RAR", "/a/SET.R00"},
        {"/a/set.r00", "/a/set.r01"},
        {"/a/set.r41", "/a/set.r42"},
        {"/a/set.r99", "/a/set.s00"},
        // Names that only look like the new kind go the old way.
        {"/a/apart1.rar", "/a/apart1.r00"},
        {"/a/set.part.rar", "/a/set.part.r00"},
        {"/a/set.part1x.rar", "/a/set.part1x.r00"},
        {"/a/set.part١.rar", "/a/set.part١.r00"}, // a digit, but not an ASCII one
        {"/a/noextension", "/a/noextension.r00"},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(UnRarModule::nextVolumeName(path, true), QString::fromUtf8(c.next)) << c.path;
        EXPECT_EQ(UnRarModule::nextVolumeName(path, false), QString::fromUtf8(c.next)) << c.path;
    }
}
