#include "editor/assets/ImageBank.h"

#include "editor/layout/ElementSprites.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageResampler.h"
#include "editor/layout/LayoutReader.h"
#include "editor/assets/PngHeader.h"
#include "editor/layout/SpriteTable.h"
#include "editor/assets/UserFileReader.h"
#include "editor/assets/UserFolder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace tarvui
{

namespace
{
const juce::String layoutFileName ("disposition-pro-figee.json");
constexpr juce::juce_wchar keySeparator = '@';
constexpr juce::juce_wchar frameSeparator = '#';
constexpr int panelWidth = 1192;
constexpr int panelHeight = 294;
constexpr int layerWidth = 3 * panelWidth;
constexpr int layerHeight = 3 * panelHeight;
// The supplied strips hold each frame at three times its default size.
constexpr int suppliedFrameSideFactor = 3;
// How far a replacement picture may exceed the supplied resolution on each side.
constexpr int acceptedResolutionFactor = 2;
// Frames up to this multiple of the default size may always be asked for, whatever
// the layout draws.
constexpr int maxFrameSideFactor = 2;
// Largest scaled image, in pixels, whatever the display scale.
constexpr juce::int64 maxScaledPixels = juce::int64 (1) << 25;
constexpr std::size_t baseCacheCapBytes = std::size_t (96) << 20;
constexpr int workerCount = 3;
// Bytes of a picture file allowed per pixel of its accepted size: a quarter of those
// pixels uncompressed; the supplied pictures take a third of that or less.
constexpr juce::int64 pictureFileBytesPerPixel = 1;
// Room for what a picture file may hold besides its pixels (row filters, chunk
// headers, a colour profile, texts).
constexpr juce::int64 pictureFileAllowance = juce::int64 (256) << 10;
const juce::Identifier opaqueCoreProperty ("opaqueCore");
const juce::String damagedPrefix (juce::CharPointer_UTF8 ("PNG endommag\xc3\xa9 : "));
const juce::String embeddedCopyUsed (juce::CharPointer_UTF8 (", copie int\xc3\xa9gr\xc3\xa9"
                                                             "e utilis\xc3\xa9"
                                                             "e"));

juce::String number (juce::int64 value) { return juce::String (value); }

// The header of a held picture, with a message when its size rules out decoding.
// Returns false when no further check applies.
bool checkHeader (const juce::String& name, const juce::MemoryBlock& bytes, PngHeader& header, juce::StringArray& problems)
{
    header = readPngHeader (bytes.getData(), bytes.getSize());

    if (! header.readable)
    {
        problems.add ("PNG illisible : " + name);
        return false;
    }

    const auto accepted = acceptedPictureSize (name);

    if (header.width > accepted.maxWidth || header.height > accepted.maxHeight)
    {
        problems.add (name + " : " + number (header.width) + " x " + number (header.height)
                      + ", image trop grande pour être décodée : au plus " + number (accepted.maxWidth) + " x "
                      + number (accepted.maxHeight) + " pixels");
        return false;
    }

    return true;
}

// Returns false when the header rules out decoding the picture.
bool checkStrip (const SpriteSpec& spec, const juce::MemoryBlock& bytes, juce::StringArray& problems)
{
    const juce::String name (spec.file);
    PngHeader header;

    if (! checkHeader (name, bytes, header, problems))
        return false;

    const auto width = (juce::int64) header.width;
    const auto height = (juce::int64) header.height;

    if (height != width * spec.frames)
        problems.add (name + " : " + number (width) + " x " + number (height) + ", attendu " + number (spec.frames)
                      + " images carrées, soit " + number (width) + " x " + number (width * spec.frames));

    if (width < 2 * (juce::int64) spec.frameSize)
        problems.add (name + " : " + number (width) + " px de côté, trop peu : au moins " + number (2 * spec.frameSize));

    if (! (header.bitDepth == 8 && header.colourType == 6))
        problems.add (name + " : attendu RVBA 8 bits");

    return true;
}

bool checkLayer (const juce::String& name, const juce::MemoryBlock& bytes, juce::StringArray& problems)
{
    PngHeader header;

    if (! checkHeader (name, bytes, header, problems))
        return false;

    if (header.width != (std::uint32_t) layerWidth || header.height != (std::uint32_t) layerHeight)
        problems.add (name + " : " + number (header.width) + " x " + number (header.height) + ", attendu "
                      + number (layerWidth) + " x " + number (layerHeight));

    if (! (header.bitDepth == 8 && (header.colourType == 2 || header.colourType == 6)))
        problems.add (name + " : attendu RVB ou RVBA 8 bits");

    return true;
}

// The embedded copy of an interface file, in place of bytes; false when there is none.
bool takeEmbeddedCopy (const juce::String& name, juce::MemoryBlock& bytes)
{
    int numBytes = 0;
    const char* embedded = findEmbeddedFile (name.toRawUTF8(), numBytes);

    if (embedded == nullptr || numBytes <= 0)
        return false;

    bytes.replaceAll (embedded, (size_t) numBytes);
    return true;
}

// Bytes of an override file, or nothing; reports what the user should know about.
bool takeOverrideFile (const juce::File& file, const juce::String& name, juce::MemoryBlock& bytes, juce::StringArray& problems)
{
    auto read = readUserFile (file, maxInterfaceFileBytes (name));

    switch (read.outcome)
    {
        case UserFileRead::Outcome::loaded:
            bytes = std::move (read.bytes);
            return true;

        case UserFileRead::Outcome::tooLarge:
            problems.add ("fichier trop volumineux : " + name + " (" + number (read.size) + " octets, au plus "
                          + number (maxInterfaceFileBytes (name)) + ")");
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

// A side in pixels of a picture drawn at a scale: rounded to nearest, ties to even, at least 1.
int scaledExtent (float pixelScale, int length)
{
    const float product = pixelScale * (float) length;

    if (! (product >= 1.0f))
        return 1;

    return (int) std::min (std::nearbyint (product), (float) maxScaledPixels);
}

bool withinPixelBudget (juce::int64 width, juce::int64 height)
{
    return width > 0 && height > 0 && width <= maxScaledPixels && height <= maxScaledPixels
           && width * height <= maxScaledPixels;
}

std::size_t imageBytes (const juce::Image& image)
{
    return (std::size_t) image.getWidth() * (std::size_t) image.getHeight() * 4;
}

const juce::MemoryBlock* heldBytes (const ImageBank& bank, const juce::String& file)
{
    const auto found = bank.rawFiles.find (file);
    return found != bank.rawFiles.end() && ! found->second.isEmpty() ? &found->second : nullptr;
}

juce::Image decodeHeld (const juce::String& file, const juce::MemoryBlock* bytes)
{
    if (bytes == nullptr || bytes->getSize() < 5)
        return {};

    return decodePngBytes (bytes->getData(), bytes->getSize(), acceptedPictureSize (file));
}

// The held picture decoded; held bytes that do not decode are noted as such.
juce::Image decodeNoting (const juce::String& file, const juce::MemoryBlock* bytes, juce::StringArray& undecodable)
{
    auto picture = decodeHeld (file, bytes);

    if (picture.isNull() && bytes != nullptr)
        undecodable.add (file);

    return picture;
}

// Pixels of a held picture, from its header; 0 when it has none.
std::uint64_t heldPixels (const ImageBank& bank, const juce::String& file)
{
    const auto* bytes = heldBytes (bank, file);

    if (bytes == nullptr)
        return 0;

    const auto header = readPngHeader (bytes->getData(), bytes->getSize());
    return header.readable ? std::uint64_t (header.width) * header.height : 0;
}

// Whether the header of a held picture passed the checks that let it be decoded,
// so that a failed decode means damage inside the data.
bool headerAccepted (const juce::String& file, const juce::MemoryBlock& bytes)
{
    const auto header = readPngHeader (bytes.getData(), bytes.getSize());
    const auto accepted = acceptedPictureSize (file);
    return header.readable && header.width <= accepted.maxWidth && header.height <= accepted.maxHeight;
}

// Stores with a frame rectangles whose pixels are all opaque, about its centre: the
// largest square, and across it a wide and a tall bar, which together cover most of
// a round knob. What they cover of anything drawn under the frame is painted over.
void noteOpaqueCore (juce::Image& frame)
{
    if (! frame.isValid())
        return;

    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    const int width = pixels.width, height = pixels.height;
    const int cx = width / 2, cy = height / 2;
    const auto opaque = [&pixels] (int x, int y) {
        return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha() == 255;
    };

    // The opaque run through the centre along each row and each column: [first, last].
    std::vector<juce::Range<int>> rows ((size_t) height), columns ((size_t) width);

    for (int y = 0; y < height; ++y)
    {
        int left = cx, right = cx;
        if (opaque (cx, y))
        {
            while (left > 0 && opaque (left - 1, y))
                --left;
            while (right < width - 1 && opaque (right + 1, y))
                ++right;
            rows[(size_t) y] = { left, right + 1 };
        }
    }

    for (int x = 0; x < width; ++x)
    {
        int top = cy, bottom = cy;
        if (opaque (x, cy))
        {
            while (top > 0 && opaque (x, top - 1))
                --top;
            while (bottom < height - 1 && opaque (x, bottom + 1))
                ++bottom;
            columns[(size_t) x] = { top, bottom + 1 };
        }
    }

    // The centred rectangle of rows cy - half .. cy + half that every row's run spans.
    const auto band = [] (const std::vector<juce::Range<int>>& runs, int centre, int half) {
        juce::Range<int> across (std::numeric_limits<int>::min(), std::numeric_limits<int>::max());

        for (int i = centre - half; i <= centre + half; ++i)
            if (i < 0 || i >= (int) runs.size() || (across = across.getIntersectionWith (runs[(size_t) i])).isEmpty())
                return juce::Range<int>();

        return across;
    };

    int half = 0;
    while (band (rows, cy, half + 1).contains ({ cx - half - 1, cx + half + 2 }))
        ++half;

    juce::Array<juce::var> cores;
    const auto add = [&cores] (juce::Rectangle<int> r) {
        if (! r.isEmpty())
            for (const int v : { r.getX(), r.getY(), r.getWidth(), r.getHeight() })
                cores.add (v);
    };

    if (band (rows, cy, 0).contains (cx))
    {
        add ({ cx - half, cy - half, 2 * half + 1, 2 * half + 1 });
        const auto wide = band (rows, cy, half / 2), tall = band (columns, cx, half / 2);
        add ({ wide.getStart(), cy - half / 2, wide.getLength(), 2 * (half / 2) + 1 });
        add ({ cx - half / 2, tall.getStart(), 2 * (half / 2) + 1, tall.getLength() });
    }

    frame.getProperties()->set (opaqueCoreProperty, cores);
}

juce::String frameKey (const juce::String& source, int frame, int side, float scale)
{
    return source + frameSeparator + juce::String (frame) + keySeparator + juce::String (side) + keySeparator
           + scaleKeyOf (scale);
}

juce::String panelKey (int panel, float scale)
{
    return juce::String (panel != 0 ? "calib" : "front") + keySeparator + scaleKeyOf (scale);
}
} // namespace

PictureLimits acceptedPictureSize (const juce::String& file)
{
    if (const auto* spec = findSpriteSpec (file))
    {
        const auto side = (std::uint32_t) (acceptedResolutionFactor * suppliedFrameSideFactor * spec->frameSize);
        return { side, side * (std::uint32_t) spec->frames };
    }

    for (const auto* layer : panelLayerFiles)
        if (file == layer)
            return { (std::uint32_t) (acceptedResolutionFactor * layerWidth),
                     (std::uint32_t) (acceptedResolutionFactor * layerHeight) };

    return {};
}

juce::int64 maxInterfaceFileBytes (const juce::String& file)
{
    if (file == layoutFileName)
        return maxLayoutFileBytes;

    const auto accepted = acceptedPictureSize (file);
    return (juce::int64) accepted.maxWidth * accepted.maxHeight * pictureFileBytesPerPixel + pictureFileAllowance;
}

std::size_t cacheCapBytes (float scale)
{
    // Every supplied picture at its default size takes about 20 MiB at scale 1.25
    // and 115 MiB at scale 3, for one scale.
    const double relative = std::max (1.0, (double) scale / 1.5);
    return (std::size_t) ((double) baseCacheCapBytes * std::min (relative * relative, 64.0));
}

int maxFrameSide (const SpriteSpec& spec, float scale)
{
    // The largest element a layout may hold shows the strip at its size scaled up.
    const double largestShown = spec.nominalSize >= 1
                                    ? (double) spec.frameSize * maxLayoutElementExtent / spec.nominalSize
                                    : (double) spec.frameSize;
    const double side = std::ceil (std::max ((double) maxFrameSideFactor * spec.frameSize, largestShown)
                                   * std::max (scale, 0.0f));
    return (int) std::clamp (side, 1.0, std::sqrt ((double) maxScaledPixels));
}

juce::RectangleList<int> opaqueCore (const juce::Image& frame)
{
    juce::RectangleList<int> core;

    if (const auto* properties = frame.isValid() ? frame.getProperties() : nullptr)
        if (const auto* rects = properties->getVarPointer (opaqueCoreProperty); rects != nullptr && rects->isArray())
            for (int i = 0; i + 3 < rects->size(); i += 4)
                core.add ({ (int) (*rects)[i], (int) (*rects)[i + 1], (int) (*rects)[i + 2], (int) (*rects)[i + 3] });

    return core;
}

juce::String scaleKeyOf (float scale)
{
    return juce::String ((double) scale, 4);
}

ImageBank::ImageBank (const juce::File& overrideFolder)
    : folder (overrideFolder)
{
    signature = scanOverrideFolder();
    reload();
}

ImageBank::~ImageBank()
{
    finishWorkers();
}

void ImageBank::finishWorkers()
{
    // Queued jobs are dropped (their pictures stay pending, made on demand); running
    // ones finish, since they read the held bytes.
    if (workers != nullptr)
        workers->removeAllJobs (true, -1);
}

juce::String ImageBank::scanOverrideFolder() const
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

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
    finishWorkers();
    pending.clear();
    lastUse.clear();
    undecodableFiles.clear();
    rawFiles.clear();
    decodedStrips.clear();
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

        if (hasFolder && takeOverrideFile (folder.getChildFile (name), name, bytes, problems))
        {
            folderFiles.add (name);
        }
        else
        {
            takeEmbeddedCopy (name, bytes);
        }

        if (bytes.isEmpty())
            problems.add ("fichier absent : " + name);

        rawFiles[name] = std::move (bytes);
    }

    readLayout();

    // A replacement whose header rules out decoding would leave its picture blank:
    // the embedded copy stands in, as it does for damaged data behind a good header.
    // The header's message, just added, says so.
    const auto fallBack = [this] (const juce::String& name) {
        if (folderFiles.contains (name) && takeEmbeddedCopy (name, rawFiles[name]))
            problems.getReference (problems.size() - 1) << embeddedCopyUsed;
    };

    for (const auto& spec : spriteTable)
        if (! checkStrip (spec, rawFiles[spec.file], problems))
            fallBack (spec.file);

    for (const auto* layer : panelLayerFiles)
        if (! checkLayer (layer, rawFiles[layer], problems))
            fallBack (layer);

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

void ImageBank::readLayout()
{
    // A terminator behind the bytes keeps the UTF-8 decoder inside the buffer,
    // whatever a replaced file holds.
    juce::MemoryBlock text (rawFiles[layoutFileName]);
    text.append ("", 1);
    const auto content = juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize() - 1);

    if (! folderFiles.contains (layoutFileName))
    {
        readLayoutFile (layout, content, problems);
        return;
    }

    // A replacement that cannot be read, or whose panels would be empty or out of
    // bounds, would leave the user no panel to work with: the supplied layout stands in.
    PanelLayout replacement;

    if (readUsableLayoutFile (replacement, content, problems))
    {
        layout = std::move (replacement);
        return;
    }

    juce::MemoryBlock embedded;

    if (! takeEmbeddedCopy (layoutFileName, embedded))
        return;

    problems.add ("fichier de cotes inutilisable" + embeddedCopyUsed);
    readLayoutFile (layout, juce::String::fromUTF8 (static_cast<const char*> (embedded.getData()), (int) embedded.getSize()),
                    problems);
}

bool ImageBank::reloadIfFolderChanged()
{
    const juce::ScopedLock sl (lock);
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

    if (spec == nullptr)
        return {};

    // Images made at a scale nobody set (before the first setDisplayScale, or after a
    // reload) must count among the cached scales, or they would never be dropped.
    if (scaleKeys.isEmpty())
        setDisplayScale (scale);

    side = std::min (std::max (side, 1), maxFrameSide (*spec, scale));

    if (! withinPixelBudget (side, side))
        return {};

    const auto alias = aliases.find (file);
    const auto source = alias != aliases.end() ? alias->second : file;
    const int frames = spec->frames;
    const int f = std::clamp (frame, 0, frames - 1);
    return cachedOrMade (frameCache, frameKey (source, f, side, scale),
                         [this, source, side, frames, f] { return makeFrame (source, side, frames, f); });
}

juce::Image ImageBank::getPanelImage (int panel, float pixelScale)
{
    const juce::ScopedLock sl (lock);
    setDisplayScale (pixelScale);

    const int width = scaledExtent (pixelScale, panelWidth);
    const int height = scaledExtent (pixelScale, panelHeight);

    if (! withinPixelBudget (width, height))
        return {};

    return cachedOrMade (panelCache, panelKey (panel, pixelScale),
                         [this, panel, width, height] { return makePanel (panel, width, height); });
}

void ImageBank::prepareScale (float pixelScale)
{
    const juce::ScopedLock sl (lock);
    setDisplayScale (pixelScale);

    if (workers == nullptr)
        workers = std::make_unique<juce::ThreadPool> (workerCount);

    // Prepared pictures are not counted against the caps until they are used, so
    // the backgrounds keep to half of theirs; the decoded strips are what the first
    // paints keep, and keep to theirs.
    std::size_t plannedBackgrounds = 0, plannedStrips = 0;

    const auto wanted = [&] (const std::map<juce::String, juce::Image>& cache, const juce::String& key, std::size_t bytes) {
        const bool strip = &cache == &decodedStrips;
        auto& planned = strip ? plannedStrips : plannedBackgrounds;
        const auto budget = strip ? decodedCapBytes : cacheCapBytes (pixelScale) / 2;

        if (planned + bytes > budget || pending.count (key) != 0)
            return false;

        if (const auto found = cache.find (key); found != cache.end() && found->second.isValid())
            return false;

        planned += bytes;
        return true;
    };

    for (int panel = 0; panel < 2; ++panel)
    {
        const int width = scaledExtent (pixelScale, panelWidth);
        const int height = scaledExtent (pixelScale, panelHeight);
        const auto backgroundKey = panelKey (panel, pixelScale);

        if (withinPixelBudget (width, height) && wanted (panelCache, backgroundKey, (std::size_t) width * (std::size_t) height * 4))
            enqueue (backgroundKey, [this, panel, width, height] { return makePanel (panel, width, height); });

        for (const auto& source : stripsDrawnOn (panel))
        {
            // A strip kept reduced for a smaller scale is decoded again for this one.
            const int kept = keptStripSide (source);

            if (const auto found = decodedStrips.find (source); found != decodedStrips.end() && found->second.getWidth() < kept)
                decodedStrips.erase (found);

            if (wanted (decodedStrips, source, keptStripBytes (source, kept)))
                enqueue (source, [this, source, kept] { return decodeStrip (source, kept); });
        }
    }
}

// The strips a panel's layout draws from, under the names they are decoded by,
// longest first: the largest decode is what the first paint waits for.
juce::StringArray ImageBank::stripsDrawnOn (int panel) const
{
    juce::StringArray sources;

    for (const auto& element : panel == 0 ? layout.front : layout.calib)
        for (const auto& layer : spriteLayers (element))
            if (findSpriteSpec (layer.file) != nullptr)
            {
                const auto alias = aliases.find (layer.file);
                sources.addIfNotAlreadyThere (alias != aliases.end() ? alias->second : layer.file);
            }

    std::stable_sort (sources.begin(), sources.end(), [this] (const auto& a, const auto& b) {
        return heldPixels (*this, a) > heldPixels (*this, b);
    });
    return sources;
}

void ImageBank::enqueue (const juce::String& key, PendingImage::Maker make)
{
    auto job = std::make_shared<PendingImage> (std::move (make));
    pending[key] = job;
    workers->addJob ([job] { job->runIfUnclaimed(); });
}

MadePicture ImageBank::decodeStrip (const juce::String& source, int keptSide) const
{
    MadePicture made;
    made.image = decodeNoting (source, heldBytes (*this, source), made.undecodable);
    ++stripDecodes;

    // A strip too large to keep decoded is kept at the side its frames need.
    if (const auto* spec = findSpriteSpec (source); spec != nullptr && made.image.isValid() && keptSide >= 1
                                                    && keptSide < made.image.getWidth())
        made.image = resampleImage (made.image, keptSide, keptSide * spec->frames);

    return made;
}

// The side at which a strip is kept decoded: its own when the whole decoded strip
// fits within half the cap; otherwise the largest that fits, and no larger than the
// largest frame the layout draws from it at the current scale.
int ImageBank::keptStripSide (const juce::String& source) const
{
    const auto* spec = findSpriteSpec (source);
    const auto* bytes = heldBytes (*this, source);

    if (spec == nullptr || bytes == nullptr)
        return 0;

    const auto width = (std::uint64_t) readPngHeader (bytes->getData(), bytes->getSize()).width;
    const auto half = (std::uint64_t) decodedCapBytes / 2;
    const auto frames = (std::uint64_t) spec->frames;

    if (width * width * frames * 4 <= half)
        return (int) width;

    int side = (int) std::sqrt ((double) half / (double) (frames * 4));

    if (const int drawn = largestSideDrawn (source); drawn >= 1)
        side = std::min (side, drawn);

    return std::max (side, 1);
}

std::size_t ImageBank::keptStripBytes (const juce::String& source, int keptSide) const
{
    const auto* spec = findSpriteSpec (source);
    return spec != nullptr ? (std::size_t) keptSide * (std::size_t) keptSide * (std::size_t) spec->frames * 4 : 0;
}

// The side of the largest frame of a strip that the layout draws at the current scale.
int ImageBank::largestSideDrawn (const juce::String& source) const
{
    int largest = 0;

    for (const auto* list : { &layout.front, &layout.calib })
        for (const auto& element : *list)
            for (const auto& layer : spriteLayers (element))
            {
                const auto alias = aliases.find (layer.file);

                if ((alias != aliases.end() ? alias->second : layer.file) == source)
                    largest = std::max (largest, (int) std::nearbyint (std::max (scale, 0.0f) * layer.size));
            }

    const auto* spec = findSpriteSpec (source);
    return spec != nullptr ? std::min (largest, maxFrameSide (*spec, scale)) : largest;
}

// One frame of a strip at a side: the very pixels of that frame in the whole kept
// strip resampled to that side, made without the others.
MadePicture ImageBank::makeFrame (const juce::String& source, int side, int frames, int frame)
{
    const auto strip = cachedOrMade (decodedStrips, source,
                                     [this, source] { return decodeStrip (source, keptStripSide (source)); });

    if (strip.isNull())
        return {};

    auto image = resampleImageRows (strip, side, side * frames, frame * side, side);
    noteOpaqueCore (image);
    return { image, {} };
}

MadePicture ImageBank::makePanel (int panel, int width, int height) const
{
    MadePicture made;
    const juce::String name (panel != 0 ? "calibration" : "facade");
    const auto baseName = "matiere-" + name + ".png";
    const auto overName = "gravures-" + name + ".png";
    auto base = decodeNoting (baseName, heldBytes (*this, baseName), made.undecodable);

    if (base.isNull())
        return made;

    if (const auto over = decodeNoting (overName, heldBytes (*this, overName), made.undecodable); over.isValid())
    {
        juce::Graphics g (base);
        g.setOpacity (1.0f);
        g.drawImageAt (over, 0, 0);
    }

    made.image = resampleImage (base, width, height);
    return made;
}

juce::Image ImageBank::cachedOrMade (std::map<juce::String, juce::Image>& cache, const juce::String& key,
                                     const std::function<MadePicture()>& make)
{
    if (const auto found = cache.find (key); found != cache.end() && found->second.isValid())
    {
        lastUse[key] = ++useClock;
        return found->second;
    }

    std::shared_ptr<PendingImage> job;

    if (const auto found = pending.find (key); found != pending.end())
    {
        job = found->second;
        pending.erase (found);
    }
    else
    {
        job = std::make_shared<PendingImage> (make);
    }

    auto made = job->take();

    // A damaged replacement gives way to the embedded copy, and the picture is made again.
    if (replaceUndecodable (made.undecodable))
        made = make();

    // Nothing is cached for a picture that does not decode: a later call tries again.
    if (made.image.isNull())
        return {};

    cache[key] = made.image;
    lastUse[key] = ++useClock;
    keepWithinCap (cache, key);
    return made.image;
}

bool ImageBank::replaceUndecodable (const juce::StringArray& files)
{
    bool replaced = false;

    for (const auto& file : files)
    {
        if (undecodableFiles.contains (file))
            continue;

        undecodableFiles.add (file);
        auto& bytes = rawFiles[file];

        // A picture refused on its header has its message already.
        if (! headerAccepted (file, bytes))
            continue;

        juce::MemoryBlock embedded;

        if (! folderFiles.contains (file) || ! takeEmbeddedCopy (file, embedded))
        {
            problems.add (damagedPrefix + file);
            continue;
        }

        problems.add (damagedPrefix + file + embeddedCopyUsed);

        // Workers may be reading these bytes, and what was decoded from them goes.
        finishWorkers();
        decodedStrips.erase (file);
        bytes = std::move (embedded);
        replaced = true;
    }

    return replaced;
}

// The decoded strips and the scaled images are bounded apart: frames never push out
// the strips they are made from, which would cost a decode for the next frame.
void ImageBank::keepWithinCap (const std::map<juce::String, juce::Image>& grown, const juce::String& keep)
{
    const bool decoded = &grown == &decodedStrips;
    const auto cap = decoded ? decodedCapBytes : cacheCapBytes (scale);
    const auto group = decoded ? std::vector<std::map<juce::String, juce::Image>*> { &decodedStrips }
                               : std::vector<std::map<juce::String, juce::Image>*> { &frameCache, &panelCache };

    for (;;)
    {
        std::size_t total = 0;
        const juce::String* oldest = nullptr;
        std::uint64_t oldestUse = 0;
        std::map<juce::String, juce::Image>* oldestCache = nullptr;

        for (auto* cache : group)
            for (const auto& [key, image] : *cache)
            {
                total += imageBytes (image);
                const auto found = lastUse.find (key);
                const auto used = found != lastUse.end() ? found->second : 0;

                if (key != keep && (oldest == nullptr || used < oldestUse))
                {
                    oldest = &key;
                    oldestUse = used;
                    oldestCache = cache;
                }
            }

        if (total <= cap || oldest == nullptr)
            return;

        const auto key = *oldest;
        oldestCache->erase (key);
        lastUse.erase (key);
    }
}

std::shared_ptr<ImageBank> getSharedImageBank()
{
    // A mutex, not a spin lock: a bank is built while it is held, which reads files.
    static std::mutex slotLock;
    static std::weak_ptr<ImageBank> slot;

    const std::lock_guard<std::mutex> sl (slotLock);

    if (auto living = slot.lock())
        return living;

    const auto studio = getStudioFolder();
    auto bank = std::make_shared<ImageBank> (studio == juce::File() ? juce::File() : studio.getChildFile ("TARV-interface"));
    slot = bank;
    return bank;
}

juce::Image decodePng (const ImageBank& bank, const juce::String& file)
{
    return decodeHeld (file, heldBytes (bank, file));
}

void dropScaleCaches (ImageBank& bank, const juce::String& scaleKey)
{
    const auto suffix = juce::String::charToString (keySeparator) + scaleKey;

    const auto dropFrom = [&suffix] (auto& entries) {
        for (auto it = entries.begin(); it != entries.end();)
            it = it->first.endsWith (suffix) ? entries.erase (it) : std::next (it);
    };

    dropFrom (bank.frameCache);
    dropFrom (bank.panelCache);
    // Pictures still being prepared for that scale are no longer wanted; a worker
    // that has started one finishes it into the dropped entry.
    dropFrom (bank.pending);
    dropFrom (bank.lastUse);
}

} // namespace tarvui
