#pragma once

#include "editor/layout/PanelLayout.h"
#include "editor/assets/PendingImage.h"
#include "editor/assets/PngDecoder.h"
#include "editor/layout/SpriteTable.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <map>
#include <memory>

namespace tarvui
{

// Bytes of decoded strips an image bank keeps, whatever the display scale: the
// supplied strips take about 89 MB.
constexpr std::size_t defaultDecodedCapBytes = std::size_t (128) << 20;

// Everything the two panels are drawn from: the layout, the bytes of the fifteen
// interface files (each from the user's override folder when a readable copy is
// there, otherwise embedded), and the pictures resampled to the display's pixel
// scale. Every problem found while loading becomes a French message in problems;
// nothing is thrown and loading always goes on.
//
// One bank is shared by every editor and every plug-in instance of the process
// (getSharedImageBank), so pictures scaled once stay ready for the next opening.
// It is used on the message thread; lock guards the scaled images and a reload.
// prepareScale lets worker threads make scaled pictures ahead of the first paint:
// they read held bytes only and hand their results over through PendingImage, and
// a reload waits for them before it replaces any bytes. A frame is scaled on its
// own when first drawn, at the side it is shown, from the decoded strip the bank
// keeps, so a layout of many control sizes costs one picture per size and frame
// shown, not a strip, and a paint copies pixels without resampling them. A strip
// is decoded once: one too large to keep whole is kept reduced to the largest side
// the layout shows it at. The scaled images and decoded strips are bounded in bytes
// whatever the layout asks for: frame sides are clamped to what the largest element
// may show, and the least recently used scaled images go when their total passes
// cacheCapBytes, the least recently used decoded strips when theirs passes
// decodedCapBytes.
class ImageBank
{
public:
    explicit ImageBank (const juce::File& overrideFolder);
    ~ImageBank();

    ImageBank (const ImageBank&) = delete;
    ImageBank& operator= (const ImageBank&) = delete;

    // The override folder's state: "dev" followed by "|name:size:milliseconds" for
    // each interface file present in it, or an empty text without the folder.
    juce::String scanOverrideFolder() const;

    // Reads every interface file again and empties every cache. Takes no lock.
    void reload();

    // What an opening editor does: under lock, reloads once when the override folder's
    // signature differs from the one of the last scan. Returns whether it reloaded.
    bool reloadIfFolderChanged();

    // Makes scale current; scaled images are kept for the two latest scales only.
    void setDisplayScale (float newScale);

    // The frame of a strip as a side × side picture at the current scale (frame
    // clamped to the strip, side at least 1); null for a file outside the sprite
    // table or a picture that does not decode. Shares the cached frame's pixels.
    juce::Image getFrame (const juce::String& file, int frame, int side);

    // The background of panel 0 (front) or any other (calibration), surface with its
    // engravings, resampled to 1192 × 294 times pixelScale; null when the surface
    // does not decode. Makes pixelScale the current scale.
    juce::Image getPanelImage (int panel, float pixelScale);

    // Starts making, on worker threads, both panel backgrounds at pixelScale and the
    // decoded strips that the current layout draws from, front panel first; makes
    // pixelScale current.
    // Returns at once; a later getFrame or getPanelImage takes a finished picture,
    // waits for one being made, or makes one not yet started itself.
    void prepareScale (float pixelScale);

    juce::CriticalSection lock;
    juce::File folder;
    juce::String signature;
    PanelLayout layout;
    juce::StringArray problems;
    juce::StringArray folderFiles;
    std::map<juce::String, juce::MemoryBlock> rawFiles;
    float scale = 1.0f;
    juce::StringArray scaleKeys;
    int revision = 0;
    // Frames by source, frame, side and scale ("bouton-niveau.png#64@136@1.2500").
    std::map<juce::String, juce::Image> frameCache;
    std::map<juce::String, juce::Image> panelCache;
    std::map<juce::String, juce::String> aliases;
    // Decoded strips that frames are made from, by source name, whatever the scale;
    // at most decodedCapBytes of them, and none larger than half of that: a larger
    // strip is kept reduced to the side its frames need.
    std::map<juce::String, juce::Image> decodedStrips;
    std::size_t decodedCapBytes = defaultDecodedCapBytes;
    // Strips decoded since the bank was made, on any thread.
    mutable std::atomic<int> stripDecodes { 0 };

    // Pictures being made ahead of time, by cache key.
    std::map<juce::String, std::shared_ptr<PendingImage>> pending;
    // Last use of each cached scaled image, for eviction, by cache key.
    std::map<juce::String, std::uint64_t> lastUse;
    std::uint64_t useClock = 0;
    // Held pictures found not to decode since the last reload.
    juce::StringArray undecodableFiles;

private:
    void readLayout();
    MadePicture decodeStrip (const juce::String& source, int keptSide) const;
    int keptStripSide (const juce::String& source) const;
    std::size_t keptStripBytes (const juce::String& source, int keptSide) const;
    int largestSideDrawn (const juce::String& source) const;
    MadePicture makeFrame (const juce::String& source, int side, int frames, int frame);
    MadePicture makePanel (int panel, int width, int height) const;
    juce::StringArray stripsDrawnOn (int panel) const;
    // The cached picture, else the one being prepared, else one made here.
    juce::Image cachedOrMade (std::map<juce::String, juce::Image>& cache, const juce::String& key,
                              const std::function<MadePicture()>& make);
    bool replaceUndecodable (const juce::StringArray& files);
    void keepWithinCap (const std::map<juce::String, juce::Image>& grown, const juce::String& keep);
    void finishWorkers();
    void enqueue (const juce::String& key, PendingImage::Maker make);

    std::unique_ptr<juce::ThreadPool> workers;
};

// The bank of the process, created on the override folder "TARV-interface" of the
// user's studio folder when nobody holds one. Only what shows an editor asks for it:
// the override folder is not looked at, and no picture is read, before that.
std::shared_ptr<ImageBank> getSharedImageBank();

// Rectangles of a frame from getFrame, in its own pixels, whose pixels are all
// opaque: a frame drawn whole at its size hides everything under them. Empty for
// any other picture.
juce::RectangleList<int> opaqueCore (const juce::Image& frame);

// The picture held for file, decoded afresh as ARGB; null when there are no bytes,
// when they are damaged, or when the picture is larger than acceptedPictureSize.
juce::Image decodePng (const ImageBank& bank, const juce::String& file);

// Removes the scaled images of one scale key from both caches.
void dropScaleCaches (ImageBank& bank, const juce::String& scaleKey);

// The cache key of a display scale: the scale with four decimals ("1.2500").
juce::String scaleKeyOf (float scale);

// The largest picture accepted for an interface file: twice the resolution of the
// supplied one on each side (nothing for any other file).
PictureLimits acceptedPictureSize (const juce::String& file);

// Bytes of scaled images the bank keeps at a display scale: a fixed amount, more
// at scales large enough for the supplied pictures alone to need it.
std::size_t cacheCapBytes (float scale);

// Largest side of a strip's frame at a scale: the largest element a layout may hold
// shows it at that side, and any caller may ask for twice its default size.
int maxFrameSide (const SpriteSpec& spec, float scale);

// Largest override file read for an interface file, in bytes; a larger one is
// reported and passed over without being read. For a picture, one byte per pixel of
// the largest picture accepted for it (so a picture at the supplied resolution fits
// even uncompressed) and room for the chunks beside the pixels; for the layout file,
// its own cap.
juce::int64 maxInterfaceFileBytes (const juce::String& file);

} // namespace tarvui
