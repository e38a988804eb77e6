#include "editor/Preferences.h"

#include "editor/assets/UserFileReader.h"
#include "editor/assets/UserFolder.h"
#include "processor/StateXmlReader.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tarvui
{

namespace
{
// The file is written in the framework's XML storage format for property files.
const juce::Identifier fileTag ("PROPERTIES");
const juce::Identifier valueTag ("VALUE");
const juce::Identifier nameAttribute ("name");
const juce::Identifier valueAttribute ("val");

// What the preference file held, and whether it may be rewritten: only a file that
// is absent, empty, or read whole and understood. Anything else (a folder, a FIFO,
// a file that cannot be opened, an oversized or malformed one) may hold what the
// user had, so it is left as it is.
struct StoredSettings
{
    juce::StringPairArray values { false }; // keys are case-sensitive
    bool mayRewrite = false;
};

// In document order an element's descendants follow it directly, so its first
// child, when it has one, is the next element, and its subtree ends at the first
// element whose parent lies before it.
int firstChildOf (const tarvshell::StateXml& xml, int parent)
{
    const auto next = (size_t) parent + 1;
    return next < xml.elements.size() && xml.elements[next].parent == parent ? (int) next : -1;
}

// An element of the flat lists as an element tree, its children after it in
// document order. The reader holds no text content, so neither does the tree.
std::unique_ptr<juce::XmlElement> toXmlElement (const tarvshell::StateXml& xml, int index)
{
    const auto& element = xml.elements[(size_t) index];
    auto result = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (element.name.c_str()));

    for (int a = 0; a < element.numAttributes; ++a)
    {
        const auto& attribute = xml.attributes[(size_t) (element.firstAttribute + a)];
        result->setAttribute (juce::String::fromUTF8 (attribute.name.c_str()),
                              juce::String::fromUTF8 (attribute.value.c_str()));
    }

    for (int i = index + 1; i < (int) xml.elements.size() && xml.elements[(size_t) i].parent >= index; ++i)
        if (xml.elements[(size_t) i].parent == index)
            result->addChildElement (toXmlElement (xml, i).release());

    return result;
}

juce::String toXmlText (const tarvshell::StateXml& xml, int index)
{
    return toXmlElement (xml, index)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

StoredSettings readSettings (const juce::File& file)
{
    StoredSettings stored;
    const auto read = readUserFile (file, maxSettingsFileBytes);

    if (read.outcome == UserFileRead::Outcome::absent || read.outcome == UserFileRead::Outcome::empty)
    {
        stored.mayRewrite = true;
        return stored;
    }

    if (read.outcome != UserFileRead::Outcome::loaded)
        return stored;

    // A bounded reader: the general XML parser recurses once per level of nesting
    // and a hand-made file can nest deeply enough to overflow the host's stack.
    const auto* text = static_cast<const char*> (read.bytes.getData());
    const auto length = (int) read.bytes.getSize();

    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return stored;

    const auto xml = tarvshell::StateXmlReader::read (text, length);

    if (! xml.has_value() || xml->elements.front().name != fileTag.toString().toStdString())
        return stored;

    for (int i = 1; i < (int) xml->elements.size(); ++i)
    {
        const auto& value = xml->elements[(size_t) i];

        if (value.parent != 0 || value.name != valueTag.toString().toStdString())
            continue;

        const auto* name = xml->findAttribute (value, nameAttribute.toString().toStdString());

        if (name == nullptr || name->empty())
            continue;

        // The framework stores a value that is itself XML as a child element.
        const auto inner = firstChildOf (*xml, i);
        const auto* plain = xml->findAttribute (value, valueAttribute.toString().toStdString());
        stored.values.set (juce::String::fromUTF8 (name->c_str()),
                           inner >= 0         ? toXmlText (*xml, inner)
                           : plain != nullptr ? juce::String::fromUTF8 (plain->c_str())
                                              : juce::String());
    }

    stored.mayRewrite = true;
    return stored;
}

// The file a store replaces: a settings file that is a symbolic link (a user's
// dotfiles) is written through to what it names, so the link stays a link.
juce::File replacedFile (const juce::File& file)
{
    auto target = file;
    for (int hops = 0; hops < 16 && target.isSymbolicLink(); ++hops)
        target = target.getLinkedTarget();
    return target;
}

// A store killed between writing its text beside the file and renaming it
// leaves that hidden file behind. Under the lock no other store of ours is
// writing one, but an earlier version's may be: only one older than a
// minute goes.
void removeStaleTemporaryFiles (const juce::File& target)
{
    const auto pattern = "." + target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension();
    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);

    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, pattern, juce::File::findFiles))
        if (! entry.getFile().isSymbolicLink() && entry.getModificationTime() < oldest)
            entry.getFile().deleteFile();
}

// Replaces the file only once its new text is wholly on disk: the text goes to a
// file beside it first, and every write, the flush and the size written are checked
// before it is renamed over the old one. A full disk or a file-size limit leaves the
// old file whole (the framework's file stream lets a short write pass unnoticed).
bool replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto target = replacedFile (file);
    removeStaleTemporaryFiles (target);

    const juce::TemporaryFile sibling (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;

    {
        // Unbuffered, so that each write reports its own result.
        juce::FileOutputStream out (sibling.getFile(), 0);
        written = out.openedOk() && out.write (bytes.getData(), bytes.getSize());
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    return written && sibling.getFile().getSize() == (juce::int64) bytes.getSize()
           && sibling.overwriteTargetFileWithTemporary();
}

bool writeSettings (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement doc (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = doc.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, values.getAllKeys()[i]);
        // Always as text: a value is never handed to an XML parser on the way out.
        value->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text);
    return replaceFileWith (file, text.getMemoryBlock());
}

// Every instance in every host shares the file, and a host may run each instance
// in a process of its own: a store reads, merges and writes under a lock that all
// processes of this user take. It is an advisory lock on a hidden file beside the
// settings, in the user's own folder, and a store that cannot open that file or
// have the lock within a short wait says so (the framework's inter-process lock
// on POSIX keeps its file in a shared folder under a predictable name, and
// reports success when it cannot open it). A store holds the lock for
// milliseconds, but a loaded machine with many host processes may queue a few
// dozen: the wait allows for that and no more, since a store runs on the message
// thread, and a choice that misses the lock holds in memory.
constexpr int processLockTimeoutMs = 1000;

class SettingsLock
{
public:
    explicit SettingsLock (const juce::File& settingsFile)
    {
        const auto lockFile = settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".lock");
#if JUCE_WINDOWS
        windowsLock = std::make_unique<juce::InterProcessLock> (
            "StudioCorvane-TARV.settings-" + juce::String::toHexString (lockFile.getFullPathName().hashCode64()));
        held = windowsLock->enter (processLockTimeoutMs);
#else
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) processLockTimeoutMs;
        while (! (held = ::flock (descriptor, LOCK_EX | LOCK_NB) == 0) && (errno == EWOULDBLOCK || errno == EINTR)
               && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (2);
#endif
    }

    ~SettingsLock()
    {
#if ! JUCE_WINDOWS
        // Closing the file lets the lock go.
        if (descriptor >= 0)
            ::close (descriptor);
#endif
    }

    bool isHeld() const noexcept { return held; }

private:
    bool held = false;
#if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> windowsLock;
#else
    int descriptor = -1;
#endif

    JUCE_DECLARE_NON_COPYABLE (SettingsLock)
};

// Choices made while the file could not be rewritten or written: they hold for the
// rest of the session, and go into the file with the next change that it takes.
// They belong to one file; another location (another user folder) starts afresh.
struct SessionSettings
{
    juce::CriticalSection lock;
    juce::File file;
    juce::StringPairArray values { false };

    juce::StringPairArray& valuesFor (const juce::File& settingsFile)
    {
        if (file != settingsFile)
        {
            file = settingsFile;
            values.clear();
        }

        return values;
    }
};

SessionSettings& session()
{
    static SessionSettings settings;
    return settings;
}

// The stored text of a key, what this session kept of it taking precedence.
std::optional<juce::String> loadSetting (const juce::String& key)
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return std::nullopt;

    {
        const juce::ScopedLock sl (session().lock);
        const auto& kept = session().valuesFor (file);

        if (kept.containsKey (key))
            return kept[key];
    }

    const auto stored = readSettings (file);

    if (! stored.values.containsKey (key))
        return std::nullopt;

    return stored.values[key];
}

void storeSetting (const juce::String& key, const juce::String& text)
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return;

    file.getParentDirectory().createDirectory();

    // Read under the locks too, so that two stores cannot both merge into the old file.
    const juce::ScopedLock sl (session().lock);
    auto& kept = session().valuesFor (file);

    // Released when it goes out of scope. Not had in time, the file is left alone.
    const SettingsLock processLock (file);
    const auto stored = processLock.isHeld() ? readSettings (file) : StoredSettings {};

    if (! stored.mayRewrite)
    {
        kept.set (key, text);
        return;
    }

    auto values = stored.values;

    for (int i = 0; i < kept.size(); ++i)
        values.set (kept.getAllKeys()[i], kept.getAllValues()[i]);

    values.set (key, text);

    // An unchanged file is left alone; once written, the file holds what was kept.
    if (values == stored.values || writeSettings (file, values))
        kept.clear();
    else
        kept.set (key, text);
}
} // namespace

juce::File getSettingsFile()
{
    const auto studio = getStudioFolder();

    if (studio == juce::File())
        return {};

    return studio.getChildFile ("TARV.settings");
}

bool loadBoolSetting (const juce::String& key, bool defaultValue)
{
    const auto text = loadSetting (key);
    return text.has_value() ? text->getIntValue() != 0 : defaultValue;
}

bool loadBoolSetting (const BoolPreference& preference)
{
    return loadBoolSetting (preference.key, preference.defaultValue);
}

void saveBoolSetting (const juce::String& key, bool value)
{
    storeSetting (key, value ? "1" : "0");
}

int loadZoomSetting()
{
    const auto text = loadSetting (zoomKey);
    return text.has_value() ? text->getIntValue() : 0;
}

void saveZoomSetting (int zoom)
{
    storeSetting (zoomKey, juce::String (snapZoom (zoom)));
}

int snapZoom (int zoom)
{
    int best = 100;

    for (const int size : displaySizes)
        if (std::abs ((long long) zoom - size) < std::abs ((long long) best - zoom))
            best = size;

    return best;
}

} // namespace tarvui
