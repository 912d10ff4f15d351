/*
 * Reads five kinds of path through the bounded reader with a limit of 64 and checks each answer.
 * The text starts as a marker, so a refused read must also leave the caller's string alone.
 */
#include "platform/BoundedFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vxm::BoundedRead;

// Whatever sits at the path, the reader answers at once and reads nothing
// beyond its bound.
TEST (BoundedFile, EachKindOfPathGivesItsAnswerWithoutWaiting)
{
    vxm::test::TempFolder folder;
    const auto exact = folder.file ("exact.xml"), over = folder.file ("over.xml"), fifo = folder.file ("pipe.xml");
    // Exactly at the limit still loads; the 65 characters of the next file are the smallest
    // excess.
    exact.replaceWithText (juce::String::repeatedString ("a", 64));
    over.replaceWithText (juce::String::repeatedString ("a", 65));
    // Nothing writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    folder.file ("sub").createDirectory();

    const struct
    {
        juce::File file;
        BoundedRead expected;
    } cases[] = {
        { exact, BoundedRead::loaded },
        { over, BoundedRead::tooLarge },
        { folder.file ("none.xml"), BoundedRead::missing },
        { folder.file ("sub"), BoundedRead::folder },
        { fifo, BoundedRead::notRegular },
    };
    for (const auto& c : cases)
    {
        juce::String text = "untouched";
        EXPECT_EQ (vxm::readBoundedFile (c.file, 64, text), c.expected) << c.file.getFileName();
        EXPECT_EQ (text, c.expected == BoundedRead::loaded ? juce::String::repeatedString ("a", 64) : "untouched")
            << c.file.getFileName();
    }
}
