/*
 * Tests ImageBank, which serves the interface pictures and the panel layout from embedded copies
 * and lets files in an override folder replace them. The tests build PNG bytes in memory
 * (well-formed, interlaced, forged headers or deliberately damaged), write them into the folder
 * and build a bank from it. They then check the French problem messages, the fallback to embedded
 * copies, the frames and panel images drawn, and the folder signature that drives reloads. They
 * also check the caches and aliases, and the lifetime of the shared bank across plug-in instances
 * and editors.
 */
#include "PngMaker.h"
#include "../UserHomeFixture.h"

#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageBank.h"
#include "editor/layout/LayoutReader.h"
#include "editor/layout/SpriteTable.h"
#include "editor/TarvelEditor.h"
#include "editor/TarvelEditorMaker.h"

#include "processor/TarvelProcessor.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <zlib.h>

namespace
{
using namespace tarvui;

// The fixture's overrideFolder() is the folder each ImageBank is built on, and its home is where a
// test can put files outside that folder. The helpers here write into that folder and filter the
// bank's problem list.
class ImageBankTest : public UserHomeFixture
{
protected:
    juce::File folder() const { return overrideFolder(); }

    // The folder is created before every write because JUCE's createDirectory reports success when
    // it already exists. Tests can therefore call this repeatedly, or after making the folder
    // themselves.
    void place (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (folder().createDirectory().wasOk());
        ASSERT_TRUE (folder().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // A file of that many bytes that takes no room on disk: all zeros, never written.
    void placeSparse (const juce::String& name, juce::int64 size) const
    {
        ASSERT_TRUE (folder().createDirectory().wasOk());
        const auto file = folder().getChildFile (name);
        // resize_file needs an existing file, so an empty one is made first and then extended
        // without any data being written.
        ASSERT_TRUE (file.create().wasOk());
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size);
    }

    // The match is a substring match, so a caller can pass a longer fragment to select one kind of
    // message. The test at the end of the damaged-picture test counts "matiere-facade.png, copie"
    // this way, to leave out other messages about the same file.
    static juce::StringArray problemsAbout (const ImageBank& bank, const juce::String& name)
    {
        juce::StringArray found;
        for (const auto& message : bank.problems)
            if (message.contains (name))
                found.add (message);
        return found;
    }

    // Builds the entry the bank is expected to append to its signature for one folder file:
    // "|name:size:modification-ms". A signature for one picture is therefore "dev" followed by one
    // such entry. Any change to the size or modification time changes the signature.
    static juce::String signatureEntry (const juce::File& file)
    {
        return "|" + file.getFileName() + ":" + juce::String (file.getSize()) + ":"
               + juce::String (file.getLastModificationTime().toMilliseconds());
    }
};

// A lamp strip of four 80-pixel frames, each a flat colour: frame f is (f + 1) × 40 red.
juce::MemoryBlock lampStrip()
{
    // The strip is 80 wide and 320 tall, so it holds four stacked 80 × 80 frames and y / 80 gives
    // the frame index. For frame 2 the red is (2 + 1) × 40 = 120 = 0x78, so every pixel is
    // 0xff780000, which is the value checked after the reload test draws frame 2.
    return pngMaker::makeRgba (80, 320, [] (int, int y) { return 0xff000000u | (std::uint32_t ((y / 80 + 1) * 40) << 16); });
}

juce::MemoryBlock text (const char* content)
{
    // strlen leaves out the terminating zero, so the block holds exactly the visible characters.
    return juce::MemoryBlock (content, std::strlen (content));
}

// Data length of the PNG chunk whose length field is at byte at.
int chunkLength (const juce::MemoryBlock& png, int at)
{
    const auto* bytes = static_cast<const std::uint8_t*> (png.getData()) + at;
    // PNG stores lengths big-endian, so the first byte is the most significant.
    return (int) ((std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16) | (std::uint32_t (bytes[2]) << 8) | bytes[3]);
}

// Byte offset of the first chunk of a type in a PNG file (its length field), or -1.
int findChunk (const juce::MemoryBlock& png, const char* type)
{
    // The scan starts after the 8-byte PNG signature. Each chunk takes 12 bytes of framing
    // (length, type, CRC) plus its data, which is why the step is 12 + length. The loop stops when
    // fewer than 12 bytes remain, so a truncated file cannot make it read a length past the end.
    for (int at = 8; at + 12 <= (int) png.getSize(); at += 12 + chunkLength (png, at))
        if (std::memcmp (static_cast<const char*> (png.getData()) + at + 4, type, 4) == 0)
            return at;

    return -1;
}

// Writes a chunk's checksum again after its data was changed, so the damage reaches the decoder.
void resealChunk (juce::MemoryBlock& png, int at)
{
    auto* bytes = static_cast<std::uint8_t*> (png.getData());
    const auto length = (std::uint32_t) chunkLength (png, at);
    // PNG computes the CRC over the 4 type bytes and the data but not the length. That is why it
    // starts at at + 4 and covers length + 4 bytes. The result is written big-endian right after
    // the data, at at + 8 + length.
    const auto crc = (std::uint32_t)::crc32 (0, bytes + at + 4, length + 4);

    for (int i = 0; i < 4; ++i)
        bytes[at + 8 + (int) length + i] = std::uint8_t (crc >> (24 - 8 * i));
}

// An 8-bit RGBA PNG stored in Adam7 interlaced order, as some picture editors save them.
juce::MemoryBlock interlacedRgba (int width, int height, const std::function<std::uint32_t (int, int)>& argb)
{
    // Each row is one Adam7 pass: x start, y start, x step, y step. The condition p[0] < width
    // skips a pass that has no columns, and the y bound skips one that has no rows. This matters
    // because PNG leaves empty passes out entirely, with not even a filter byte.
    static const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    std::vector<std::uint8_t> raw;

    for (const auto& p : passes)
        for (int y = p[1]; y < height && p[0] < width; y += p[3])
        {
            // Filter type 0 (none) starts every row of every pass, so the pixel bytes go in
            // unchanged.
            raw.push_back (0);
            for (int x = p[0]; x < width; x += p[2])
            {
                const auto c = argb (x, y);
                // The ARGB value is split into R, G, B, A byte order, which is what colour type 6
                // expects.
                for (const int shift : { 16, 8, 0, 24 })
                    raw.push_back (std::uint8_t (c >> shift));
            }
        }

    // compress produces a zlib stream, which is the format IDAT data must have. packedSize starts
    // as the buffer size and is set to the length actually written. Only that many bytes go into
    // the chunk.
    std::vector<std::uint8_t> packed (::compressBound ((uLong) raw.size()));
    auto packedSize = (uLongf) packed.size();
    ::compress (packed.data(), &packedSize, raw.data(), (uLong) raw.size());

    juce::MemoryBlock png ("\x89PNG\r\n\x1a\n", 8);
    // The chunk's length field counts only the data, while its CRC covers type and data, the same
    // rule resealChunk follows.
    const auto addChunk = [&png] (const char* type, const std::vector<std::uint8_t>& data) {
        const auto be = [] (std::uint32_t v) { return std::vector<std::uint8_t> { std::uint8_t (v >> 24), std::uint8_t (v >> 16), std::uint8_t (v >> 8), std::uint8_t (v) }; };
        std::vector<std::uint8_t> body (type, type + 4);
        body.insert (body.end(), data.begin(), data.end());
        const auto length = be ((std::uint32_t) data.size()), crc = be ((std::uint32_t)::crc32 (0, body.data(), (uInt) body.size()));
        png.append (length.data(), 4);
        png.append (body.data(), body.size());
        png.append (crc.data(), 4);
    };
    const auto w = (std::uint32_t) width, h = (std::uint32_t) height;
    // The IHDR fields are width and height (both big-endian), bit depth 8, colour type 6 (RGBA),
    // compression 0, filter 0, and interlace method 1 (Adam7).
    addChunk ("IHDR", { std::uint8_t (w >> 24), std::uint8_t (w >> 16), std::uint8_t (w >> 8), std::uint8_t (w),
                        std::uint8_t (h >> 24), std::uint8_t (h >> 16), std::uint8_t (h >> 8), std::uint8_t (h), 8, 6, 0, 0, 1 });
    addChunk ("IDAT", std::vector<std::uint8_t> (packed.begin(), packed.begin() + (std::ptrdiff_t) packedSize));
    addChunk ("IEND", {});
    return png;
}

// Damaged copies of a good picture, as a user's broken download or editor makes them.
std::vector<std::pair<const char*, juce::MemoryBlock>> damagedCopies (const juce::MemoryBlock& good)
{
    // Every copy keeps the good file's signature and, except for the two cut copies, its overall
    // length. The decoder therefore has to notice the damage inside the data, not from the file's
    // shape.
    std::vector<std::pair<const char*, juce::MemoryBlock>> copies;
    const int idat = findChunk (good, "IDAT");
    const int idatLength = chunkLength (good, idat);

    // 33 bytes is the 8-byte signature plus the whole 25-byte IHDR chunk (4 + 4 + 13 + 4). The
    // copy has a readable header and no picture data at all.
    copies.emplace_back ("cut at 33 bytes", juce::MemoryBlock (good.getData(), 33));
    copies.emplace_back ("cut at 60 %", juce::MemoryBlock (good.getData(), good.getSize() * 6 / 10));

    {
        juce::MemoryBlock flipped (good);
        // The first copy keeps the old CRC, so a checksum check can catch it. The second rewrites
        // the CRC, so only the zlib data itself can show the damage.
        static_cast<std::uint8_t*> (flipped.getData())[idat + 8 + idatLength / 2] ^= 0x5a;
        copies.emplace_back ("one IDAT byte flipped", flipped);

        resealChunk (flipped, idat);
        copies.emplace_back ("one IDAT byte flipped, checksum rewritten", flipped);
    }
    {
        juce::MemoryBlock badFilter (good);
        // IDAT data starts at idat + 8. In a stored deflate block, 2 bytes of zlib header and 5 of
        // block header (type, LEN, NLEN) put the first row's filter byte at offset 7. PNG defines
        // filters 0 to 4 only, so 9 is unknown.
        static_cast<std::uint8_t*> (badFilter.getData())[idat + 8 + 7] = 9; // first row's filter type, in a stored block
        resealChunk (badFilter, idat);
        copies.emplace_back ("unknown row filter", badFilter);
    }
    {
        juce::MemoryBlock noise (good);
        // A fixed seed gives the same noise on every run, so a failure can be reproduced. Each
        // 32-bit draw keeps only its low byte.
        std::mt19937 random (11);
        auto* bytes = static_cast<std::uint8_t*> (noise.getData());
        for (int i = 0; i < idatLength; ++i)
            bytes[idat + 8 + i] = (std::uint8_t) random();
        resealChunk (noise, idat);
        copies.emplace_back ("random IDAT data", noise);
    }
    {
        juce::MemoryBlock colourType7 (good);
        // IHDR data starts at byte 16 (8 signature + 4 length + 4 type), with width at 16 to 19
        // and height at 20 to 23. Byte 24 is the bit depth and byte 25 the colour type. PNG
        // defines colour types 0, 2, 3, 4 and 6, so 7 is invalid. The IHDR chunk's length field is
        // at byte 8, hence the reseal there.
        static_cast<std::uint8_t*> (colourType7.getData())[25] = 7;
        resealChunk (colourType7, 8);
        copies.emplace_back ("colour type 7", colourType7);
    }

    return copies;
}

TEST_F (ImageBankTest, WithoutOverrideFolderEverythingComesFromTheEmbeddedFiles)
{
    // The fixture's folder does not exist yet. The bank must run entirely on embedded files and
    // must not create the folder, as the last expectation checks. With no folder the signature is
    // empty, so reloadIfFolderChanged finds nothing new and the revision stays 1.
    ImageBank bank (folder());

    EXPECT_EQ (bank.signature, "");
    EXPECT_EQ (bank.revision, 1);
    EXPECT_TRUE (bank.folderFiles.isEmpty());
    EXPECT_EQ (bank.rawFiles.size(), 15u);
    EXPECT_EQ (bank.layout.version, 12);
    EXPECT_EQ (bank.layout.front.size(), 24u);
    EXPECT_EQ (bank.layout.calib.size(), 26u);
    EXPECT_FALSE (bank.reloadIfFolderChanged());
    EXPECT_EQ (bank.revision, 1);
    EXPECT_FALSE (folder().exists());
}

TEST_F (ImageBankTest, EmbeddedFilesGiveNoProblems)
{
    ImageBank bank (folder());

    EXPECT_EQ (bank.problems.joinIntoString ("\n"), "");
    // The single alias follows from the rule tested in
    // ByteIdenticalStripsAreDecodedOnceUnderTheEarlierName. Among the embedded strips,
    // "bouton-largeur.png" is byte-identical to "bouton-gain.png" and is served under that name.
    ASSERT_EQ (bank.aliases.size(), 1u);
    EXPECT_EQ (bank.aliases["bouton-largeur.png"], "bouton-gain.png");
}

TEST_F (ImageBankTest, EmbeddedPicturesGiveEveryFrameAndBothPanels)
{
    ImageBank bank (folder());

    // Only the first and last frame of each sprite are checked, at the sprite's own frame size.
    // This catches a strip whose height holds fewer frames than the table claims.
    for (const auto& spec : spriteTable)
        for (const int frame : { 0, spec.frames - 1 })
        {
            const auto image = bank.getFrame (spec.file, frame, spec.frameSize);
            ASSERT_TRUE (image.isValid()) << spec.file;
            EXPECT_EQ (image.getWidth(), spec.frameSize);
        }

    // At three times the panel the layers keep their own pixels; above, they grow.
    auto composed = decodePng (bank, "matiere-facade.png");
    {
        juce::Graphics g (composed);
        g.drawImageAt (decodePng (bank, "gravures-facade.png"), 0, 0);
    }
    const auto atThree = bank.getPanelImage (0, 3.0f);
    ASSERT_EQ (atThree.getBounds(), composed.getBounds());
    for (int y = 0; y < composed.getHeight(); y += 41)
        for (int x = 0; x < composed.getWidth(); x += 37)
            ASSERT_EQ (atThree.getPixelAt (x, y).getARGB(), composed.getPixelAt (x, y).getARGB()) << x << " " << y;

    // 4768 × 1176 is 1192 × 294 times four. At three times that size the layers are 3576 × 882, so
    // at scale 4 they have to be enlarged.
    const auto atFour = bank.getPanelImage (1, 4.0f);
    EXPECT_EQ (atFour.getWidth(), 4768);
    EXPECT_EQ (atFour.getHeight(), 1176);
}

TEST_F (ImageBankTest, AnEmptyOverrideFolderReloadsOnceAndChangesNothingElse)
{
    ImageBank bank (folder());
    ASSERT_TRUE (folder().createDirectory().wasOk());

    // The folder appearing changes the signature from "" to "dev" with no entries, so the first
    // check reloads and raises the revision to 2. The second check sees the same signature and
    // does nothing.
    EXPECT_TRUE (bank.reloadIfFolderChanged());
    EXPECT_EQ (bank.signature, "dev");
    EXPECT_EQ (bank.revision, 2);
    EXPECT_TRUE (bank.folderFiles.isEmpty());

    EXPECT_FALSE (bank.reloadIfFolderChanged());
    EXPECT_EQ (bank.revision, 2);
}

TEST_F (ImageBankTest, AReplacementPictureIsPickedUpWithItsSignature)
{
    ImageBank bank (folder());
    const auto strip = lampStrip();
    place ("lampe.png", strip);
    const auto file = folder().getChildFile ("lampe.png");

    // scanOverrideFolder returns the signature the folder would give without reloading.
    // reloadIfFolderChanged then adopts it.
    EXPECT_EQ (bank.scanOverrideFolder(), "dev" + signatureEntry (file));
    EXPECT_TRUE (bank.reloadIfFolderChanged());
    EXPECT_EQ (bank.signature, "dev" + signatureEntry (file));
    EXPECT_EQ (bank.folderFiles, juce::StringArray ("lampe.png"));
    EXPECT_EQ (bank.rawFiles["lampe.png"], strip);
    EXPECT_TRUE (problemsAbout (bank, "lampe.png").isEmpty()) << problemsAbout (bank, "lampe.png").joinIntoString ("\n");

    const auto frame = bank.getFrame ("lampe.png", 2, 80);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.getPixelAt (40, 40).getARGB(), 0xff780000u);

    EXPECT_FALSE (bank.reloadIfFolderChanged()); // unchanged folder
    // Moving the modification time by 5 s changes the entry in the signature, so the next check
    // reloads. The revision goes from 2 (first reload) to 3.
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5)));
    EXPECT_TRUE (bank.reloadIfFolderChanged()); // touched
    EXPECT_EQ (bank.revision, 3);
    EXPECT_FALSE (bank.reloadIfFolderChanged());
}

TEST_F (ImageBankTest, SignatureListsPresentFilesInInterfaceOrder)
{
    place ("j113.png", juce::MemoryBlock ("abc", 3));
    place ("disposition-pro-figee.json", juce::MemoryBlock ("{}", 2));
    place ("unrelated.png", juce::MemoryBlock ("x", 1));
    // A directory named like an interface file is not listed, and neither is "unrelated.png",
    // which is not an interface file name. The signature holds only the two real interface files.
    ASSERT_TRUE (folder().getChildFile ("lampe.png").createDirectory().wasOk()); // a folder adds nothing

    ImageBank bank (folder());
    EXPECT_EQ (bank.signature, "dev" + signatureEntry (folder().getChildFile ("disposition-pro-figee.json"))
                                   + signatureEntry (folder().getChildFile ("j113.png")));
}

TEST_F (ImageBankTest, EachPictureProblemIsReportedInFrench)
{
    // Each forged header declares a size and, optionally, a bit depth and colour type without real
    // picture data. The checks run on the header alone. For bouton-gain, 128 square frames of
    // width 180 need 180 × 128 = 23040 rows, so 23000 is reported. bouton-niveau has the right
    // count (150 × 128 = 19200) but its frames are under the 200-pixel minimum. lampe-petite fails
    // three checks, reported in that order. RGB and RGBA layers give no message, while grey with
    // alpha (colour type 4) does.
    const struct
    {
        const char* file;
        juce::MemoryBlock bytes;
        const char* expected; // every message about the file, joined by newlines
    } cases[] = {
        { "bouton-gain.png", pngMaker::forgedHeader (180, 23000),
          "bouton-gain.png : 180 x 23000, attendu 128 images carrées, soit 180 x 23040" },
        { "bouton-niveau.png", pngMaker::forgedHeader (150, 19200),
          "bouton-niveau.png : 150 px de côté, trop peu : au moins 200" },
        { "j113.png", pngMaker::forgedHeader (80, 480, 8, 0), "j113.png : attendu RVBA 8 bits" },
        { "levier-petit.png", pngMaker::forgedHeader (60, 120, 16, 6), "levier-petit.png : attendu RVBA 8 bits" },
        { "lampe-petite.png", pngMaker::forgedHeader (10, 30, 8, 2),
          "lampe-petite.png : 10 x 30, attendu 2 images carrées, soit 10 x 20\n"
          "lampe-petite.png : 10 px de côté, trop peu : au moins 40\n"
          "lampe-petite.png : attendu RVBA 8 bits" },
        { "lampe.png", text ("this is a text file, not a picture"), "PNG illisible : lampe.png, copie intégrée utilisée" },
        { "matiere-facade.png", pngMaker::forgedHeader (3576, 882, 8, 2), "" },
        { "gravures-facade.png", pngMaker::forgedHeader (3576, 882, 8, 6), "" },
        { "matiere-calibration.png", pngMaker::forgedHeader (1192, 294, 8, 2),
          "matiere-calibration.png : 1192 x 294, attendu 3576 x 882" },
        { "gravures-calibration.png", pngMaker::forgedHeader (3576, 882, 8, 4),
          "gravures-calibration.png : attendu RVB ou RVBA 8 bits" },
    };

    for (const auto& c : cases)
        place (c.file, c.bytes);

    ImageBank bank (folder());

    for (const auto& c : cases)
        EXPECT_EQ (problemsAbout (bank, c.file).joinIntoString ("\n"), c.expected) << c.file;
}

TEST_F (ImageBankTest, PicturesThatFailTheChecksAreStillDrawnWhenTheyDecode)
{
    // 8-bit grey and 16-bit RGBA strips, and a layer at a third of its size.
    place ("j113.png", pngMaker::makePng (8, 48, 8, 0, [] (int, int y, int) { return y < 8 ? 30 : 200; }));
    place ("levier-petit.png", pngMaker::makePng (4, 8, 16, 6, [] (int, int, int c) { return c == 3 ? 65535 : 0x8000; }));
    place ("matiere-facade.png", pngMaker::makePng (1192, 294, 8, 2, [] (int, int, int c) { return c == 1 ? 255 : 0; }));
    place ("gravures-facade.png", pngMaker::makeRgba (4, 4, [] (int, int) { return 0u; }));

    ImageBank bank (folder());
    // j113 fails two checks and the material layer fails one (its size). None of these is the
    // "copie intégrée" fallback, which is why the pictures below come from the folder.
    EXPECT_EQ (problemsAbout (bank, "j113.png").size(), 2);
    EXPECT_EQ (problemsAbout (bank, "matiere-facade.png").size(), 1);

    const auto grey = bank.getFrame ("j113.png", 0, 8);
    ASSERT_TRUE (grey.isValid());
    // Grey 30 is 0x1e in each channel, and the second frame's 200 is 0xc8.
    EXPECT_EQ (grey.getPixelAt (3, 3).getARGB(), 0xff1e1e1eu);
    EXPECT_EQ (bank.getFrame ("j113.png", 1, 8).getPixelAt (3, 3).getARGB(), 0xffc8c8c8u);
    // A 16-bit channel of 0x8000 becomes 0x80 in 8 bits, and alpha 65535 becomes 0xff.
    EXPECT_EQ (bank.getFrame ("levier-petit.png", 1, 4).getPixelAt (0, 0).getARGB(), 0xff808080u);

    // The panel at scale 1 is 1192 wide, the size of the third-size layer. The green at (600, 100)
    // shows that this layer is the one drawn.
    const auto panel = bank.getPanelImage (0, 1.0f);
    ASSERT_TRUE (panel.isValid());
    EXPECT_EQ (panel.getWidth(), 1192);
    EXPECT_EQ (panel.getPixelAt (600, 100).getARGB(), 0xff00ff00u);
}

TEST_F (ImageBankTest, HostileOverrideEntriesAreReportedOrIgnoredWithoutHarm)
{
    ASSERT_TRUE (folder().createDirectory().wasOk());
    // A few bytes that declare a picture of 3.6 billion pixels.
    place ("lampe.png", pngMaker::forgedHeader (60000, 60000));
    place ("levier-eq.png", {});                                                // empty file
    ASSERT_TRUE (folder().getChildFile ("j113.png").createDirectory().wasOk()); // a folder
    // Opening a FIFO for reading blocks until a writer appears. The bank must report it as not a
    // regular file rather than read it, or this test would hang.
    ASSERT_EQ (::mkfifo (folder().getChildFile ("ajustable.png").getFullPathName().toRawUTF8(), 0600), 0);
    // A link to /dev/null leads to a device, not a regular file, so it is reported like the FIFO.
    // The dangling link to "nowhere" has no target and, like the empty file and the directory, is
    // passed over with no message.
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (folder().getChildFile ("lampe-petite.png"), true));
    ASSERT_TRUE (folder().getChildFile ("nowhere").createSymbolicLink (folder().getChildFile ("levier-petit.png"), true));
    {
        // Sparse files, larger than the caps, cost no disk space.
        const auto big = folder().getChildFile ("matiere-facade.png");
        ASSERT_TRUE (big.create().wasOk());
        std::filesystem::resize_file (big.getFullPathName().toStdString(),
                                      (std::uintmax_t) maxInterfaceFileBytes ("matiere-facade.png") + 1);
        const auto layout = folder().getChildFile ("disposition-pro-figee.json");
        ASSERT_TRUE (layout.create().wasOk());
        std::filesystem::resize_file (layout.getFullPathName().toStdString(), (std::uintmax_t) maxLayoutFileBytes + 1);
    }

    ImageBank bank (folder());

    EXPECT_EQ (problemsAbout (bank, "lampe.png").joinIntoString ("\n"),
               "lampe.png : 60000 x 60000, image trop grande pour être décodée : au plus 240 x 960 pixels, copie "
               "intégrée utilisée");
    EXPECT_EQ (problemsAbout (bank, "ajustable.png").joinIntoString ("\n"), "pas un fichier ordinaire : ajustable.png");
    EXPECT_EQ (problemsAbout (bank, "lampe-petite.png").joinIntoString ("\n"), "pas un fichier ordinaire : lampe-petite.png");
    EXPECT_EQ (problemsAbout (bank, "matiere-facade.png").joinIntoString ("\n"),
               "fichier trop volumineux : matiere-facade.png (12878273 octets, au plus 12878272)");
    EXPECT_EQ (problemsAbout (bank, "disposition-pro-figee.json").joinIntoString ("\n"),
               "fichier trop volumineux : disposition-pro-figee.json (1048577 octets, au plus 1048576)");

    // Only the forged picture came from the folder; the rest fell back to the embedded copies.
    EXPECT_EQ (bank.folderFiles, juce::StringArray ("lampe.png"));
    EXPECT_EQ (bank.layout.version, 12);
    for (const char* passedOver : { "levier-eq.png", "j113.png", "levier-petit.png" })
        EXPECT_TRUE (problemsAbout (bank, passedOver).isEmpty()) << passedOver;
}

TEST_F (ImageBankTest, EachPictureFileIsCappedAtWhatItsPictureMayNeed)
{
    // The embedded copies, and anything in the folder of their kind, fit well within.
    for (const auto& name : interfaceFileNames())
    {
        int numBytes = 0;
        ASSERT_NE (findEmbeddedFile (name.toRawUTF8(), numBytes), nullptr) << name;
        // Each cap must be more than four times the embedded copy's size, so a replacement of the
        // same kind has ample room.
        EXPECT_LT (4 * (juce::int64) numBytes, maxInterfaceFileBytes (name)) << name;
    }

    // Sparse files far beyond what a picture may need, as a full disk cannot stop:
    // each is refused before a byte of it is read, and the embedded copy is used.
    const auto pictures = [] {
        auto names = interfaceFileNames();
        names.removeString ("disposition-pro-figee.json");
        return names;
    }();

    for (const auto& name : pictures)
        placeSparse (name, (juce::int64 (64) << 20) - 1);

    ImageBank bank (folder());
    EXPECT_TRUE (bank.folderFiles.isEmpty());

    for (const auto& name : pictures)
    {
        EXPECT_EQ (problemsAbout (bank, name).joinIntoString ("\n"),
                   "fichier trop volumineux : " + name + " (67108863 octets, au plus "
                       + juce::String (maxInterfaceFileBytes (name)) + ")");
        int numBytes = 0;
        findEmbeddedFile (name.toRawUTF8(), numBytes);
        // The refused files leave the embedded bytes in rawFiles, the same size findEmbeddedFile
        // reports.
        EXPECT_EQ (bank.rawFiles[name].getSize(), (size_t) numBytes) << name;
    }

    // A file right at its cap is still read (and here found not to be a picture).
    placeSparse ("lampe.png", maxInterfaceFileBytes ("lampe.png"));
    ImageBank atCap (folder());
    EXPECT_EQ (problemsAbout (atCap, "lampe.png").joinIntoString ("\n"), "PNG illisible : lampe.png, copie intégrée utilisée");
    EXPECT_EQ (atCap.folderFiles, juce::StringArray ("lampe.png"));
}

TEST_F (ImageBankTest, ALinkToARegularFileIsTakenLikeTheFile)
{
    const auto strip = lampStrip();
    const auto target = home.getChildFile ("elsewhere.png");
    ASSERT_TRUE (target.replaceWithData (strip.getData(), strip.getSize()));
    ASSERT_TRUE (folder().createDirectory().wasOk());
    // The link's target lies outside the override folder. It is still taken, and its bytes are the
    // strip's.
    ASSERT_TRUE (target.createSymbolicLink (folder().getChildFile ("lampe.png"), true));

    ImageBank bank (folder());
    EXPECT_EQ (bank.folderFiles, juce::StringArray ("lampe.png"));
    EXPECT_EQ (bank.rawFiles["lampe.png"], strip);
}

TEST_F (ImageBankTest, DamagedReplacementPicturesAreReportedAndGiveWayToTheEmbeddedCopy)
{
    juce::Image embeddedPanel, embeddedLamp;
    {
        // The reference bank is built before any file is placed, so it shows the embedded
        // pictures. The block destroys it before the folder changes.
        ImageBank reference (folder());
        embeddedPanel = reference.getPanelImage (0, 1.0f);
        embeddedLamp = reference.getFrame ("lampe.png", 2, 40);
    }
    ASSERT_TRUE (embeddedPanel.isValid() && embeddedLamp.isValid());

    const auto layer = pngMaker::makeRgba (24, 6, [] (int x, int) { return 0xff102030u + (std::uint32_t) x; });
    // Every damaged copy must yield the embedded panel at three sample points, plus one "PNG
    // endommagé" message naming the fallback.
    for (const auto& [damage, bytes] : damagedCopies (layer))
    {
        SCOPED_TRACE (damage);
        place ("matiere-facade.png", bytes);
        ImageBank bank (folder());

        const auto panel = bank.getPanelImage (0, 1.0f);
        ASSERT_TRUE (panel.isValid());
        for (const juce::Point<int> at : { juce::Point<int> (10, 10), { 600, 150 }, { 1100, 280 } })
            EXPECT_EQ (panel.getPixelAt (at.x, at.y).getARGB(), embeddedPanel.getPixelAt (at.x, at.y).getARGB());
        EXPECT_TRUE (bank.problems.contains ("PNG endommagé : matiere-facade.png, copie intégrée utilisée"));

        // Asked again, nothing is reported twice.
        bank.getPanelImage (0, 0.5f);
        EXPECT_EQ (problemsAbout (bank, "matiere-facade.png, copie").size(), 1);
    }
}

TEST_F (ImageBankTest, ADamagedStripIsDrawnFromTheEmbeddedCopy)
{
    ImageBank reference (folder());
    const auto embedded = reference.getFrame ("lampe.png", 2, 40);

    // The same damaged copies applied to a strip. Frame 2 must come from the embedded lamp, with
    // the same fallback message.
    for (const auto& [damage, bytes] : damagedCopies (lampStrip()))
    {
        SCOPED_TRACE (damage);
        place ("lampe.png", bytes);
        ImageBank bank (folder());

        const auto frame = bank.getFrame ("lampe.png", 2, 40);
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (frame.getPixelAt (20, 20).getARGB(), embedded.getPixelAt (20, 20).getARGB());
        EXPECT_TRUE (bank.problems.contains ("PNG endommagé : lampe.png, copie intégrée utilisée"));
    }
}

TEST_F (ImageBankTest, APictureRefusedOnItsHeaderIsDrawnFromTheEmbeddedCopy)
{
    juce::Image lamp, front, calibration;
    {
        ImageBank reference (folder());
        lamp = reference.getFrame ("lampe.png", 2, 40);
        front = reference.getPanelImage (0, 1.0f);
        calibration = reference.getPanelImage (1, 1.0f);
    }

    // Not a picture, larger than a picture may be on either side, and a file of zeros
    // at the size cap, for each picture of the panels.
    place ("lampe.png", text ("this is a text file, not a picture"));
    // 16384 × 16384 is too large, and 65535 × 1 is far too wide with only one row. The sparse
    // layer is all zeros at exactly its cap, so it is read but is not a picture.
    place ("matiere-facade.png", pngMaker::forgedHeader (16384, 16384));
    place ("matiere-calibration.png", pngMaker::forgedHeader (65535, 1));
    placeSparse ("gravures-facade.png", maxInterfaceFileBytes ("gravures-facade.png"));
    ImageBank bank (folder());

    for (const char* name : { "lampe.png", "matiere-facade.png", "matiere-calibration.png", "gravures-facade.png" })
    {
        ASSERT_EQ (problemsAbout (bank, name).size(), 1) << name;
        EXPECT_TRUE (problemsAbout (bank, name)[0].endsWith (", copie intégrée utilisée")) << name;
        int numBytes = 0;
        findEmbeddedFile (name, numBytes);
        // The refused bytes are dropped and rawFiles holds the embedded copy's size, as the inline
        // comment says.
        EXPECT_EQ (bank.rawFiles[name].getSize(), (size_t) numBytes) << name; // the refused bytes are not held
    }

    // The check compares bounds and only those sample points that fall inside the first image,
    // since the lamp frame is far smaller than the panels.
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (const juce::Point<int> at : { juce::Point<int> (10, 10), { 20, 20 }, { 600, 150 }, { 1100, 280 } })
            if (at.x < a.getWidth() && at.y < a.getHeight() && a.getPixelAt (at.x, at.y) != b.getPixelAt (at.x, at.y))
                return false;
        return a.getBounds() == b.getBounds();
    };
    EXPECT_TRUE (same (bank.getFrame ("lampe.png", 2, 40), lamp));
    EXPECT_TRUE (same (bank.getPanelImage (0, 1.0f), front));
    EXPECT_TRUE (same (bank.getPanelImage (1, 1.0f), calibration));
}

TEST_F (ImageBankTest, InterlacedPicturesDecodeWholeWithTheirTransparency)
{
    // Rows above 80 have half alpha (0x80) and the rest are opaque. Red grows with x and green
    // with y, so every pixel differs and a row or column placed by the wrong Adam7 pass shows up.
    const auto colour = [] (int x, int y) { return (y < 80 ? 0x80000000u : 0xff000000u) | (std::uint32_t (x * 3) << 16) | (std::uint32_t (y) << 8) | 0x40u; };
    place ("lampe.png", interlacedRgba (80, 320, colour));
    ImageBank bank (folder());

    const auto strip = decodePng (bank, "lampe.png");
    ASSERT_TRUE (strip.isValid());
    // Steps of 7 rows and 3 columns reach rows and columns from every pass.
    for (int y = 0; y < 320; y += 7)
        for (int x = 0; x < 80; x += 3)
        {
            auto expected = juce::PixelARGB (juce::uint8 (colour (x, y) >> 24), juce::uint8 (colour (x, y) >> 16),
                                             juce::uint8 (colour (x, y) >> 8), juce::uint8 (colour (x, y)));
            // The expected pixel is premultiplied and compared with the stored bytes through
            // BitmapData. This keeps getPixelAt's conversion of half-alpha pixels back to straight
            // colour out of the comparison.
            expected.premultiply();
            const auto* stored = reinterpret_cast<const juce::PixelARGB*> (juce::Image::BitmapData (strip, x, y, 1, 1).data);
            ASSERT_EQ (stored->getNativeARGB(), expected.getNativeARGB()) << x << " " << y;
        }
}

TEST_F (ImageBankTest, PicturesUpToTwiceTheSuppliedResolutionAreAccepted)
{
    // Twice the supplied resolution is the limit. bouton-niveau at 600 × 76800 (600 × 128) gives
    // no message. bouton-gain at 361 wide is one pixel over 360 = 2 × 180, and gravures-facade is
    // one row over 1764 = 2 × 882, so both are refused before decoding. The 7152 × 1764 material
    // layer only draws a size note and is still used.
    const struct
    {
        const char* file;
        juce::MemoryBlock bytes;
        const char* expected;
    } cases[] = {
        { "bouton-niveau.png", pngMaker::forgedHeader (600, 76800), "" },
        { "bouton-gain.png", pngMaker::forgedHeader (361, 46208),
          "bouton-gain.png : 361 x 46208, image trop grande pour être décodée : au plus 360 x 46080 pixels, copie "
          "intégrée utilisée" },
        { "ajustable.png", pngMaker::forgedHeader (240, 15360, 8, 2),
          "ajustable.png : 240 x 15360, attendu 128 images carrées, soit 240 x 30720\n"
          "ajustable.png : attendu RVBA 8 bits" },
        { "matiere-facade.png", pngMaker::forgedHeader (7152, 1764, 8, 2), "matiere-facade.png : 7152 x 1764, attendu 3576 x 882" },
        { "gravures-facade.png", pngMaker::forgedHeader (7152, 1765),
          "gravures-facade.png : 7152 x 1765, image trop grande pour être décodée : au plus 7152 x 1764 pixels, "
          "copie intégrée utilisée" },
    };

    for (const auto& c : cases)
        place (c.file, c.bytes);

    ImageBank bank (folder());

    for (const auto& c : cases)
        EXPECT_EQ (problemsAbout (bank, c.file).joinIntoString ("\n"), c.expected) << c.file;
}

TEST_F (ImageBankTest, AStripAtTwiceTheSuppliedResolutionIsDrawn)
{
    // "lampe-petite.png" comes with 60-pixel frames: 120-pixel ones are accepted and drawn.
    place ("lampe-petite.png", pngMaker::makeRgba (120, 240, [] (int, int y) { return y < 120 ? 0xff203040u : 0xff40c060u; }));
    ImageBank bank (folder());

    EXPECT_TRUE (bank.problems.isEmpty()) << bank.problems.joinIntoString ("\n");
    const auto lit = bank.getFrame ("lampe-petite.png", 1, 20);
    ASSERT_TRUE (lit.isValid());
    EXPECT_EQ (lit.getPixelAt (10, 10).getARGB(), 0xff40c060u);
}

TEST_F (ImageBankTest, ALayoutThatGivesNoUsablePanelGivesWayToTheEmbeddedOne)
{
    const juce::String knob ("{\"id\": \"deco\", \"type\": \"knob\", \"style\": \"bakelite\", \"x\": 500, \"y\": 100, \"size\": 50}");
    // Builds a layout with a given width, height and front elements and an empty calibration list.
    // The cases feed it strings, so invalid numbers can be passed as text.
    const auto layout = [] (const juce::String& width, const juce::String& height, const juce::String& front) {
        return "{\"version\": 12, \"width\": " + width + ", \"height\": " + height + ", \"front\": [" + front + "], \"calib\": []}";
    };
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        // Every case must end on the embedded layout (1112 × 294, 24 front and 26 calibration
        // elements). The reader's own message comes first and the fallback message comes last. A
        // missing version reads as 0, and the 1e308 width is reported clamped to 2147483647. The
        // nesting case is one object holding 16 arrays.
        const char* firstMessage; // the reader's, before the fallback's
    } cases[] = {
        { "top-level array", text ("[1, 2]"), "fichier de cotes illisible : " },
        { "syntax error", text ("{\"version\": 12,"), "fichier de cotes illisible : " },
        { "trailing minus", text ("{\"version\": 12, \"width\": -"), "fichier de cotes illisible : nombre" },
        { "bare NaN", text ("{\"version\": 12, \"width\": NaN}"), "fichier de cotes illisible : " },
        { "nesting of 17", text ("{\"front\": [[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]}"), "fichier de cotes illisible : imbrication" },
        { "not UTF-8", juce::MemoryBlock ("{\"version\": 12, \xff\xfe \xf0", 19), "fichier de cotes illisible : " },
        { "empty object", text ("{}"), "fichier de cotes en version 0" },
        { "height 0", text (layout ("1112", "0", knob).toRawUTF8()), "dimensions 1112 x 0" },
        { "height -5", text (layout ("1112", "-5", knob).toRawUTF8()), "dimensions 1112 x -5" },
        { "width 1e308", text (layout ("1e308", "294", knob).toRawUTF8()), "dimensions 2147483647 x 294" },
        { "no element", text (layout ("1112", "294", "").toRawUTF8()), "fichier de cotes inutilisable" },
        { "calibration panel only", text (layout ("1112", "294", "").replace ("\"calib\": []", "\"calib\": [" + knob + "]").toRawUTF8()),
          "élément sans paramètre : deco" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        place ("disposition-pro-figee.json", c.bytes);
        ImageBank bank (folder());

        EXPECT_EQ (bank.layout.width, 1112);
        EXPECT_EQ (bank.layout.height, 294);
        EXPECT_EQ (bank.layout.front.size(), 24u);
        EXPECT_EQ (bank.layout.calib.size(), 26u);
        ASSERT_FALSE (bank.problems.isEmpty());
        EXPECT_TRUE (bank.problems[0].startsWith (c.firstMessage)) << bank.problems[0];
        EXPECT_EQ (bank.problems[bank.problems.size() - 1], "fichier de cotes inutilisable, copie intégrée utilisée");
    }

    // A layout with panels to work with is used, whatever else is wrong with it.
    place ("disposition-pro-figee.json", text (layout ("1000", "200", knob).replace ("12", "11").toRawUTF8()));
    ImageBank bank (folder());
    EXPECT_EQ (bank.layout.width, 1000);
    ASSERT_EQ (bank.layout.front.size(), 1u);
    EXPECT_EQ (bank.layout.front[0].id, "deco");
    EXPECT_FALSE (bank.problems.joinIntoString ("\n").contains ("copie"));
}

TEST_F (ImageBankTest, ByteIdenticalStripsAreDecodedOnceUnderTheEarlierName)
{
    // Four pixels wide and 512 high gives 128 frames of 4 × 4. In frame 5 (rows 20 to 23), y / 4
    // is 5, so its blue is 0x05.
    const auto strip = pngMaker::makeRgba (4, 512, [] (int, int y) { return 0xff000000u | std::uint32_t (y / 4); });
    place ("bouton-gain.png", strip);
    place ("bouton-largeur.png", strip);
    place ("ajustable.png", strip);

    ImageBank bank (folder());
    EXPECT_EQ (bank.aliases["bouton-largeur.png"], "bouton-gain.png");
    EXPECT_EQ (bank.aliases["ajustable.png"], "bouton-gain.png");

    const auto frame = bank.getFrame ("bouton-largeur.png", 5, 4);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.getPixelAt (0, 0).getARGB(), 0xff000005u);
    ASSERT_EQ (bank.frameCache.size(), 1u);
    // The cache key has the form name#frame@size@scale with four decimals. It uses the earlier
    // name, so the alias and the original share one entry, while frame 7 of the third copy adds a
    // second. All three strips are decoded once, under "bouton-gain.png".
    EXPECT_EQ (bank.frameCache.begin()->first, "bouton-gain.png#5@4@1.0000");
    bank.getFrame ("bouton-gain.png", 5, 4);
    EXPECT_EQ (bank.frameCache.size(), 1u);
    bank.getFrame ("ajustable.png", 7, 4);
    EXPECT_EQ (bank.frameCache.size(), 2u);
    ASSERT_EQ (bank.decodedStrips.size(), 1u);
    EXPECT_EQ (bank.decodedStrips.begin()->first, "bouton-gain.png");
}

TEST_F (ImageBankTest, ReloadEmptiesTheCachesAndRaisesTheRevision)
{
    place ("lampe.png", lampStrip());
    ImageBank bank (folder());
    // Setting a display scale and drawing a frame fills the caches, so the reload has something to
    // empty.
    bank.setDisplayScale (1.25f);
    ASSERT_TRUE (bank.getFrame ("lampe.png", 0, 50).isValid());
    ASSERT_FALSE (bank.frameCache.empty());

    bank.reload();
    EXPECT_EQ (bank.revision, 2);
    EXPECT_TRUE (bank.frameCache.empty());
    EXPECT_TRUE (bank.panelCache.empty());
    EXPECT_TRUE (bank.scaleKeys.isEmpty());
}

TEST_F (ImageBankTest, OneBankIsSharedWhileAnEditorHoldsIt)
{
    // While a holder keeps the bank, both calls return the same one, built on the fixture's
    // override folder.
    auto first = getSharedImageBank();
    auto second = getSharedImageBank();
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->folder, overrideFolder());
    EXPECT_EQ (first->revision, 1);

    // Once both holders are gone the bank is released. The next call builds a new one that reads
    // the folder as it is now, at revision 1.
    first.reset();
    second.reset();

    place ("lampe.png", lampStrip());
    auto fresh = getSharedImageBank();
    EXPECT_EQ (fresh->revision, 1);
    EXPECT_EQ (fresh->folderFiles, juce::StringArray ("lampe.png")); // a new bank reads everything again
}

TEST_F (ImageBankTest, ThePluginKeepsTheBankAndItsPicturesBetweenEditors)
{
    tarvshell::TarvelProcessor processor { std::make_unique<tarvui::TarvelEditorMaker>() };
    const ImageBank* seen = nullptr;

    // Two editors opened one after the other on one processor must get the same bank, still at
    // revision 1. The processor therefore keeps it between editors, and getSharedImageBank returns
    // it afterwards.
    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& bank = dynamic_cast<TarvelEditor&> (*editor).getImageBank();
        EXPECT_TRUE (seen == nullptr || seen == &bank);
        seen = &bank;
        EXPECT_TRUE (bank.getPanelImage (0, 1.25f).isValid());
        EXPECT_EQ (bank.revision, 1); // never read again
    }

    EXPECT_EQ (getSharedImageBank().get(), seen);
}

TEST_F (ImageBankTest, APluginWithoutAnEditorLeavesTheInterfaceFilesAlone)
{
    // As a host's plug-in scan or a render without a window makes them.
    tarvshell::TarvelProcessor first { std::make_unique<tarvui::TarvelEditorMaker>() };
    tarvshell::TarvelProcessor second { std::make_unique<tarvui::TarvelEditorMaker>() };
    place ("lampe.png", lampStrip());

    {
        // Nobody holds a bank, and the one made now reads the folder as it is now.
        auto bank = getSharedImageBank();
        // A use count of 1 means only this local pointer holds the bank, so neither processor took
        // one without an editor.
        EXPECT_EQ (bank.use_count(), 1);
        EXPECT_EQ (bank->folderFiles, juce::StringArray ("lampe.png"));
    }

    // The first editor makes the bank; its instance keeps it, the other's editor shares it.
    const ImageBank* made = nullptr;
    {
        // The first editor is destroyed at the end of this block. The second processor's editor
        // still gets the same bank at revision 1, so the first processor kept it.
        std::unique_ptr<juce::AudioProcessorEditor> editor (first.createEditor());
        made = &dynamic_cast<TarvelEditor&> (*editor).getImageBank();
    }
    std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditor());
    EXPECT_EQ (&dynamic_cast<TarvelEditor&> (*other).getImageBank(), made);
    EXPECT_EQ (made->revision, 1);
}

TEST_F (ImageBankTest, PreparedPicturesAreThoseMadeOnDemand)
{
    ImageBank onDemand (folder());
    ImageBank prepared (folder());
    // prepareScale makes the 1.25 pictures ahead of time. The pictures it returns must equal those
    // made on demand by a bank that never prepared.
    prepared.prepareScale (1.25f);

    const auto expected = onDemand.getPanelImage (1, 1.25f);
    const auto made = prepared.getPanelImage (1, 1.25f);
    ASSERT_EQ (made.getBounds(), expected.getBounds());
    for (int y = 0; y < made.getHeight(); y += 23)
        for (int x = 0; x < made.getWidth(); x += 19)
            ASSERT_EQ (made.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << " " << y;

    EXPECT_EQ (prepared.getFrame ("bouton-niveau.png", 64, 136).getPixelAt (68, 68).getARGB(),
               onDemand.getFrame ("bouton-niveau.png", 64, 136).getPixelAt (68, 68).getARGB());

    // A reload while workers are busy waits for them and starts afresh.
    prepared.prepareScale (1.5f);
    prepared.reload();
    EXPECT_TRUE (prepared.pending.empty());
    EXPECT_TRUE (prepared.getPanelImage (0, 1.5f).isValid());
}

TEST_F (ImageBankTest, WithoutAUserFolderTheOverrideFolderIsAbsent)
{
    ::setenv ("HOME", "", 1);
    auto bank = getSharedImageBank();
    EXPECT_EQ (bank->folder, juce::File());
    EXPECT_EQ (bank->signature, "");
    EXPECT_TRUE (bank->folderFiles.isEmpty());
}

} // namespace
