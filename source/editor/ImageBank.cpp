/*
 * Holds the editor's interface pictures as raw bytes and hands out decoded sprite frames and
 * composited panel images resampled to a display scale. Each picture comes from a user override
 * folder when a usable file is there, and from the embedded copy otherwise. reload fills the byte
 * map, checks each strip and panel layer header, and collects readable messages in problems.
 * getFrame and getPanelImage decode on demand and cache per scale key, and setDisplayScale keeps
 * the caches of only the two most recent scales. reloadIfFolderChanged, setDisplayScale, getFrame
 * and getPanelImage take the same lock, so a reload cannot run while a frame is being built.
 */
#include "editor/ImageBank.h"

#include "editor/EmbeddedFiles.h"
#include "editor/ImageResampler.h"
#include "editor/LayoutReader.h"
#include "editor/PngHeader.h"
#include "editor/SpriteTable.h"
#include "editor/UserFileReader.h"
#include "editor/UserFolder.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

namespace
{
const juce::String layoutFileName ("disposition-pro-figee.json");
constexpr juce::juce_wchar keySeparator = '@';
// The panel face in content pixels; the stored layers are three times each side (3576 x 882), so
// they are resampled down at any display scale below 3.
constexpr int panelWidth = 1192;
constexpr int panelHeight = 294;
constexpr int layerWidth = 3 * panelWidth;
constexpr int layerHeight = 3 * panelHeight;

juce::String number (juce::int64 value) { return juce::String (value); }

// The layout file has its own size cap; every other interface file shares maxInterfaceFileBytes.
juce::int64 readCapFor (const juce::String& name)
{
    return name == layoutFileName ? (juce::int64) maxLayoutFileBytes : maxInterfaceFileBytes;
}

/** The header of a held picture, with a message when its size rules out decoding.
    Returns false when no further check applies. */
bool checkHeader (const juce::String& name, const juce::MemoryBlock& bytes, PngHeader& header, juce::StringArray& problems)
{
    header = readPngHeader (bytes.getData(), bytes.getSize());

    if (! header.readable)
    {
        problems.add ("PNG illisible : " + name);
        return false;
    }

    // Widened to 64 bits before multiplying, because two 32-bit sides of 65536 would wrap to 0 and
    // pass. The cap is 2^25 = 33,554,432 pixels.
    if (std::uint64_t (header.width) * std::uint64_t (header.height) > std::uint64_t (maxDecodedPixels))
    {
        problems.add (name + " : " + number (header.width) + " x " + number (header.height)
                      + ", image trop grande pour être décodée : au plus " + number (maxDecodedPixels) + " pixels");
        return false;
    }

    return true;
}

// A sprite is one vertical strip of square frames: for 64 frames and a width of 128, the height
// must be 8192. The width must be at least twice spec.frameSize, and the pixels 8-bit RGBA (PNG
// colour type 6). Each mismatch adds its own message, and none stops loading.
void checkStrip (const SpriteSpec& spec, const juce::MemoryBlock& bytes, juce::StringArray& problems)
{
    const juce::String name (spec.file);
    PngHeader header;

    if (! checkHeader (name, bytes, header, problems))
        return;

    const auto width = (juce::int64) header.width;
    const auto height = (juce::int64) header.height;

    if (height != width * spec.frames)
        problems.add (name + " : " + number (width) + " x " + number (height) + ", attendu " + number (spec.frames)
                      + " images carrées, soit " + number (width) + " x " + number (width * spec.frames));

    if (width < 2 * (juce::int64) spec.frameSize)
        problems.add (name + " : " + number (width) + " px de côté, trop peu : au moins " + number (2 * spec.frameSize));

    if (! (header.bitDepth == 8 && header.colourType == 6))
        problems.add (name + " : attendu RVBA 8 bits");
}

void checkLayer (const juce::String& name, const juce::MemoryBlock& bytes, juce::StringArray& problems)
{
    PngHeader header;

    if (! checkHeader (name, bytes, header, problems))
        return;

    // A layer must be exactly three times the panel on each side; both RGB and RGBA (colour types
    // 2 and 6) are accepted at 8 bits.
    if (header.width != (std::uint32_t) layerWidth || header.height != (std::uint32_t) layerHeight)
        problems.add (name + " : " + number (header.width) + " x " + number (header.height) + ", attendu "
                      + number (layerWidth) + " x " + number (layerHeight));

    if (! (header.bitDepth == 8 && (header.colourType == 2 || header.colourType == 6)))
        problems.add (name + " : attendu RVB ou RVBA 8 bits");
}

/** Bytes of an override file, or nothing; reports what the user should know about. */
bool takeOverrideFile (const juce::File& file, const juce::String& name, juce::MemoryBlock& bytes, juce::StringArray& problems)
{
    auto read = readUserFile (file, readCapFor (name));

    // Only an oversized or irregular file is reported. Absent, folder, unreadable and empty
    // outcomes return false silently, and reload then falls back to the embedded copy.
    switch (read.outcome)
    {
        case UserFileRead::Outcome::loaded:
            bytes = std::move (read.bytes);
            return true;

        case UserFileRead::Outcome::tooLarge:
            problems.add ("fichier trop volumineux : " + name + " (" + number (read.size) + " octets, au plus "
                          + number (readCapFor (name)) + ")");
            return false;

        case UserFileRead::Outcome::notRegular:
            problems.add ("pas un fichier ordinaire : " + name);
            return false;

        case UserFileRead::Outcome::absent:
        case UserFileRead::Outcome::folder:
        case UserFileRead::Outcome::unreadable:
        case UserFileRead::Outcome::empty:
            break;
    }

    return false;
}

/** A side in pixels of a picture drawn at a scale: rounded to nearest, ties to even, at least 1. */
int scaledExtent (float pixelScale, int length)
{
    const float product = pixelScale * (float) length;

    // The negated test also catches NaN and negative products, which would otherwise reach the
    // integer cast.
    if (! (product >= 1.0f))
        return 1;

    // std::nearbyint rounds in the default mode, to nearest with ties to even: 1.25 × 294 = 367.5
    // gives 368, and 1.5 × 1192 = 1788 stays as it is.
    return (int) std::min (std::nearbyint (product), (float) maxDecodedPixels);
}

bool withinPixelBudget (juce::int64 width, juce::int64 height)
{
    // Each side is bounded first, so the product of two sides of at most 2^25 cannot overflow 64
    // bits.
    return width > 0 && height > 0 && width <= maxDecodedPixels && height <= maxDecodedPixels
        && width * height <= maxDecodedPixels;
}
} // namespace

juce::String scaleKeyOf (float scale)
{
    // Four decimal places, so scales that differ only beyond that share cache entries. This text
    // ends every cache key, which dropScaleCaches relies on.
    return juce::String ((double) scale, 4);
}

ImageBank::ImageBank (const juce::File& overrideFolder)
    : folder (overrideFolder)
{
    // The signature is taken before the first reload, so reloadIfFolderChanged reacts only to
    // later changes.
    signature = scanOverrideFolder();
    reload();
}

ImageBank::~ImageBank() = default;

juce::String ImageBank::scanOverrideFolder() const
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    // Empty when there is no folder. Otherwise it is a fixed prefix plus the name, size and
    // modification time of each present file, so adding, removing, resizing or touching any
    // interface file changes the text.
    juce::String text ("dev");

    for (const auto& name : interfaceFileNames())
    {
        const auto file = folder.getChildFile (name);

        if (file.exists() && ! file.isDirectory())
            text << "|" << name << ":" << number (file.getSize()) << ":"
                 << number (file.getLastModificationTime().toMilliseconds());
    }

    return text;
}

void ImageBank::reload()
{
    // Every cache and alias depends on the bytes, so all are cleared before reading anew, and
    // revision is bumped on each reload.
    rawFiles.clear();
    frameCache.clear();
    panelCache.clear();
    scaleKeys.clear();
    aliases.clear();
    problems.clear();
    folderFiles.clear();
    ++revision;

    const bool hasFolder = folder != juce::File() && folder.isDirectory();

    for (const auto& name : interfaceFileNames())
    {
        juce::MemoryBlock bytes;

        // A folder file wins only when takeOverrideFile read it; otherwise the embedded copy is
        // used, and the name stays out of folderFiles.
        if (hasFolder && takeOverrideFile (folder.getChildFile (name), name, bytes, problems))
        {
            folderFiles.add (name);
        }
        else
        {
            int numBytes = 0;

            if (const char* data = findEmbeddedFile (name.toRawUTF8(), numBytes); data != nullptr && numBytes > 0)
                bytes.replaceAll (data, (size_t) numBytes);
        }

        // When both sources are empty, the empty block is still stored under the name; decodePng
        // later rejects it for being under 5 bytes.
        if (bytes.isEmpty())
            problems.add ("fichier absent : " + name);

        rawFiles[name] = std::move (bytes);
    }

    {
        // A terminator behind the bytes keeps the UTF-8 decoder inside the buffer,
        // whatever a replaced file holds.
        juce::MemoryBlock text (rawFiles[layoutFileName]);
        text.append ("", 1);
        readLayoutFile (layout, juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize() - 1),
                        problems);
    }

    // Header checks only add messages. Pictures that fail them stay in rawFiles and may still
    // decode.
    for (const auto& spec : spriteTable)
        checkStrip (spec, rawFiles[spec.file], problems);

    for (const auto* layer : panelLayerFiles)
        checkLayer (layer, rawFiles[layer], problems);

    // Strips with identical bytes are aliased to the earliest one in spriteTable, so getFrame
    // decodes and caches that content once. Because j starts at 0, a third copy maps to the first,
    // never to the second, so aliases never chain.
    for (size_t i = 1; i < spriteTable.size(); ++i)
    {
        const auto& bytes = rawFiles[spriteTable[i].file];

        if (bytes.isEmpty())
            continue;

        for (size_t j = 0; j < i; ++j)
            if (rawFiles[spriteTable[j].file] == bytes)
            {
                aliases[spriteTable[i].file] = spriteTable[j].file;
                break;
            }
    }
}

bool ImageBank::reloadIfFolderChanged()
{
    const juce::ScopedLock sl (lock);
    // Each call stats the files; reload runs only when the text differs, and the new signature is
    // stored before it.
    auto current = scanOverrideFolder();

    if (current == signature)
        return false;

    signature = std::move (current);
    reload();
    return true;
}

void ImageBank::setDisplayScale (float newScale)
{
    const juce::ScopedLock sl (lock);
    scale = newScale;
    const auto key = scaleKeyOf (newScale);

    // The newest key comes first and the list holds at most two. Moving back and forth between two
    // scales keeps both caches, while a third scale drops the least recent: 1, then 1.5, then 2
    // leaves [2, 1.5] and erases every entry keyed at 1.
    if (! scaleKeys.isEmpty() && scaleKeys[0] == key)
        return;

    scaleKeys.removeString (key);
    scaleKeys.insert (0, key);

    while (scaleKeys.size() > 2)
    {
        dropScaleCaches (*this, scaleKeys[scaleKeys.size() - 1]);
        scaleKeys.remove (scaleKeys.size() - 1);
    }
}

juce::Image ImageBank::getFrame (const juce::String& file, int frame, int side)
{
    const juce::ScopedLock sl (lock);
    const auto* spec = findSpriteSpec (file);

    // An unknown file name gives an empty image, with no problem message.
    if (spec == nullptr)
        return {};

    side = std::max (side, 1);

    // Images made at a scale nobody set (before the first setDisplayScale, or after a
    // reload) must count among the cached scales, or they would never be dropped.
    if (scaleKeys.isEmpty())
        setDisplayScale (scale);

    // A side no display needs would make a strip too large to hold.
    if (! withinPixelBudget (side, (juce::int64) side * spec->frames))
        return {};

    const auto alias = aliases.find (file);
    const auto source = alias != aliases.end() ? alias->second : file;
    // Keyed by the alias target, not the requested name, so aliased strips share one resampled
    // strip. The scale key comes last, which is the suffix dropScaleCaches matches.
    const auto key = source + keySeparator + juce::String (side) + keySeparator + scaleKeyOf (scale);
    // operator[] inserts an empty image, which marks the entry to be built; a failed decode erases
    // it again so no null entry lingers.
    auto& cached = frameCache[key];

    if (cached.isNull())
    {
        const auto strip = decodePng (*this, source);

        if (strip.isNull())
        {
            frameCache.erase (key);
            return {};
        }

        // The whole strip is resampled at once, side wide and side × frames tall, and each frame
        // is then a clipped view into it.
        cached = resampleImage (strip, side, side * spec->frames);
    }

    // An out-of-range frame is clamped to the first or last frame.
    const int f = std::clamp (frame, 0, spec->frames - 1);
    return cached.getClippedImage ({ 0, f * side, side, side });
}

juce::Image ImageBank::getPanelImage (int panel, float pixelScale)
{
    const juce::ScopedLock sl (lock);
    // The requested pixelScale becomes the current scale, which later getFrame calls also use in
    // their keys.
    setDisplayScale (pixelScale);

    // Any non-zero panel selects the calibration images.
    const auto key = juce::String (panel != 0 ? "calib" : "front") + keySeparator + scaleKeyOf (pixelScale);
    const auto found = panelCache.find (key);

    if (found != panelCache.end() && found->second.isValid())
        return found->second;

    const int width = scaledExtent (pixelScale, panelWidth);
    const int height = scaledExtent (pixelScale, panelHeight);

    if (! withinPixelBudget (width, height))
        return {};

    const juce::String name (panel != 0 ? "calibration" : "facade");
    auto base = decodePng (*this, "matiere-" + name + ".png");

    if (base.isNull())
        return {};

    // The engravings are optional. When they decode, they are drawn at full opacity over the
    // material layer at its origin before a single resample of the composite. duplicateIfShared
    // first gives base pixels of its own to draw on.
    const auto over = decodePng (*this, "gravures-" + name + ".png");
    base.duplicateIfShared();

    if (over.isValid())
    {
        juce::Graphics g (base);
        g.setOpacity (1.0f);
        g.drawImageAt (over, 0, 0);
    }

    auto scaled = resampleImage (base, width, height);
    panelCache[key] = scaled;
    return scaled;
}

std::shared_ptr<ImageBank> getSharedImageBank()
{
    // The bank lives only while some caller holds the returned pointer; after the last holder lets
    // go, the next call builds a fresh bank and rescans the folder. The spin lock keeps two
    // callers from building two banks.
    static juce::SpinLock slotLock;
    static std::weak_ptr<ImageBank> slot;

    const juce::SpinLock::ScopedLockType sl (slotLock);

    if (auto living = slot.lock())
        return living;

    const auto studio = getStudioFolder();
    // Without a studio folder the bank gets an empty File and uses only embedded pictures.
    auto bank = std::make_shared<ImageBank> (studio == juce::File() ? juce::File() : studio.getChildFile ("TARV-interface"));
    slot = bank;
    return bank;
}

juce::Image decodePng (const ImageBank& bank, const juce::String& file)
{
    const auto found = bank.rawFiles.find (file);

    // Under 5 bytes, which includes an unknown name and an empty block, nothing is decoded.
    if (found == bank.rawFiles.end() || found->second.getSize() < 5)
        return {};

    const auto& bytes = found->second;

    // The header is checked first: a file of a few bytes may declare a picture far
    // larger than memory, and the decoder would try to allocate it.
    if (! isDecodablePicture (readPngHeader (bytes.getData(), bytes.getSize())))
        return {};

    const auto picture = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());

    if (picture.isNull())
        return {};

    // Converted to ARGB so that every caller receives one pixel format, whatever the PNG held.
    return picture.convertedToFormat (juce::Image::ARGB);
}

void dropScaleCaches (ImageBank& bank, const juce::String& scaleKey)
{
    // The '@' matches keySeparator. Both frame and panel keys end with separator plus scale key,
    // so this suffix removes one scale's entries at every side and for both panels.
    const auto suffix = juce::String::charToString ('@') + scaleKey;

    const auto dropFrom = [&suffix] (std::map<juce::String, juce::Image>& cache)
    {
        for (auto it = cache.begin(); it != cache.end();)
            it = it->first.endsWith (suffix) ? cache.erase (it) : std::next (it);
    };

    dropFrom (bank.frameCache);
    dropFrom (bank.panelCache);
}

} // namespace tarvui
