// Damaged and outsized trees in host states and preset files, and the preset menu past ten thousand presets.

#include "NimbetContent.h"
#include "PresetSource.h"
#include "ProcessorTestRig.h"
#include "ShallowXml.h"
#include "UserPresets.h"

#include <functional>
#include <map>
#include <string>

namespace
{
// It must differ from the default glitter, since the tests tell a tree that was read from one that
// was skipped by which of the two values comes back.
constexpr float marker = 0.87f; // the glitter value every readable text sets

// The tree text of a processor whose glitter is the marker: what the program itself writes.
std::string writtenTree()
{
    auto p = rig::makeProcessor(0.0);
    rig::setPlain(*p, "glitter", marker);
    return rig::treeText(*p);
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The written tree with `extra` placed inside its root, after the parameters.
std::string withInside(const std::string& extra)
{
    auto tree = writtenTree();
    // The last closing tag is the root's own, so the extra text becomes its final content. This
    // relies on a root written with a separate end tag: without one, rfind gives npos and the
    // second substr throws.
    const auto end = tree.rfind("</NIMBET>");
    return tree.substr(0, end) + extra + tree.substr(end);
}

// The written tree nesting `depth` levels in all: the root, then a chain of depth - 1 elements.
std::string nested(int depth)
{
    // The root is level 1, so nested(10) adds nine start tags and nine end tags, and its innermost
    // element is at level 10.
    return withInside(repeated("<DEEP>", depth - 1) + repeated("</DEEP>", depth - 1));
}

// The written tree with `count` children that name no parameter before its parameters, about 6 MB for 200,000.
std::string withUnknownChildren(int count)
{
    std::string children;
    children.reserve((size_t) count * 32);
    for (int i = 0; i < count; ++i)
        children += "<EXTRA id=\"x" + std::to_string(i) + "\" value=\"0.5\"/>\r\n";
    auto tree = writtenTree();
    const auto firstParam = tree.find("<PARAM");
    return tree.substr(0, firstParam) + children + tree.substr(firstParam);
}

// A state blob of version 1 holding the tree text and no sounds.
std::vector<std::uint8_t> stateBlob(const std::string& tree)
{
    std::string bytes("NIMBET-STATE");
    bytes += '\0';
    // The length is given because a string built from a bare pointer would end at the first zero
    // byte; the four bytes are a little-endian 1.
    bytes += std::string("\x01\0\0\0", 4);
    bytes += tree;
    bytes += '\0';
    return { bytes.begin(), bytes.end() };
}

// text is a function so that a text of several megabytes exists just while its own case runs.
// readable decides which glitter value a restore or a load must end with.
struct Case
{
    const char* name;
    std::function<std::string()> text;
    bool readable;
};

// A host restoring the blob on a thread of its own, with a small stack as some hosts give their threads.
void restoreOnSmallStack(NimbetProcessor& p, const std::vector<std::uint8_t>& blob)
{
    struct HostThread : juce::Thread
    {
        // 256 KB spread over 30,000 levels is under nine bytes a level, so a reader that recursed
        // once per element would overflow this stack.
        HostThread(NimbetProcessor& p, const std::vector<std::uint8_t>& b)
            : juce::Thread("host", 256 * 1024), processor(p), blob(b)
        {
        }
        void run() override { rig::restore(processor, blob); }
        NimbetProcessor& processor;
        const std::vector<std::uint8_t>& blob;
    } thread(p, blob);
    // A failed assertion leaves this helper but not the calling test, which then still goes on to
    // check the glitter.
    ASSERT_TRUE(thread.startThread());
    ASSERT_TRUE(thread.waitForThreadToExit(60000));
}

struct HostileTree : ::testing::Test
{
    void SetUp() override { UserPresets::folder().deleteRecursively(); }
    void TearDown() override { UserPresets::folder().deleteRecursively(); }
};
} // namespace

// Each text goes to fresh processors in four ways: as a state restored on this thread, as a state
// restored on a small stack, as a preset loaded by name, and through the poll that compares the
// loaded preset with the knobs. A readable text must bring the marker; a skipped one must leave
// the default glitter.
TEST_F(HostileTree, TreesTooDeepOrNotPlainAreSkippedWhereverTheyAreRead)
{
    const int limit = ShallowXml::deepestLevel;
    // The hidden end tags catch a scan that takes plain text for tags: counting the one inside a
    // comment would bring the level back from 2 to 1 each time, while the real depth grows to
    // 30,001. The last case is wide, not deep, and so has to be read.
    const Case cases[] = {
        { "as written (2 levels)", [] { return writtenTree(); }, true },
        { "10 levels", [] { return nested(10); }, true },
        { "the deepest read", [limit] { return nested(limit); }, true },
        { "one level deeper", [limit] { return nested(limit + 1); }, false },
        { "1,000 levels", [] { return nested(1000); }, false },
        { "30,000 levels", [] { return nested(30000); }, false },
        { "100,000 levels", [] { return nested(100000); }, false },
        { "markup characters in comments, sections and quotes",
          [] {
              // Nine elements under the root make 10 levels. What looks like a tag in the
              // comments, the CDATA section, the entities and the quoted values must not be
              // counted, and the space in the end tag is legal XML.
              return "<?xml version=\"1.0\"?>\r\n<!-- <DEEP> -->"
                     + withInside(repeated("<DEEP a=\"/&gt; &lt;DEEP&gt; &#60; &#x3C;\" b='x>y'><!-- </DEEP> -->"
                                           "<![CDATA[</DEEP><DEEP>]]>text &amp; more",
                                           9)
                                  + repeated("</DEEP >", 9));
          },
          true },
        // Each closed again at the end, so only the depth is wrong.
        { "end tags hidden in comments",
          [] { return withInside(repeated("<DEEP><!--</DEEP>-->", 30000) + repeated("</DEEP>", 30000)); }, false },
        { "end tags hidden in sections",
          [] { return withInside(repeated("<DEEP><![CDATA[</DEEP>]]>", 30000) + repeated("</DEEP>", 30000)); },
          false },
        { "self-closing hidden in quotes",
          [] { return withInside(repeated("<DEEP a=\"/>\">", 30000) + repeated("</DEEP>", 30000)); }, false },
        { "markup named as an entity", [] { return withInside("&" + repeated("<DEEP>", 30000) + ";"); }, false },
        { "a self-referencing entity",
          [] { return "<!DOCTYPE NIMBET [<!ENTITY e \"&e;\">]>" + withInside("&e;"); }, false },
        { "a processing instruction before text inside an element",
          [] { return withInside("<DEEP><?pi?>text</DEEP>"); }, false },
        { "an end tag naming another element", [] { return withInside("<DEEP></OTHER>"); }, false },
        { "left open", [] { return repeated("<NIMBET>", 3); }, false },
        { "200,000 unknown children", [] { return withUnknownChildren(200000); }, true },
    };

    int parameterCount = 0;
    {
        NimbetProcessor p;
        for (auto* parameter : p.getParameters())
            parameterCount += dynamic_cast<juce::RangedAudioParameter*>(parameter) != nullptr ? 1 : 0;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto text = c.text();
        const auto expected = c.readable ? marker : rig::plain(*rig::makeProcessor(0.0), "glitter");
        const auto blob = stateBlob(text);

        {
            auto p = rig::makeProcessor();
            rig::restore(*p, blob);
            EXPECT_NEAR(rig::plain(*p, "glitter"), expected, 1e-6f) << "state restored on the message thread";
        }
        {
            auto p = rig::makeProcessor();
            restoreOnSmallStack(*p, blob);
            EXPECT_NEAR(rig::plain(*p, "glitter"), expected, 1e-6f) << "state restored on a host thread";
        }

        const auto file = UserPresets::fileFor("Hostile");
        // SetUp removed the folder, so it has to exist again before the file is written. The file
        // holds the bare tree text, without the header of the state blob.
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(text.c_str())));
        {
            auto p = rig::makeProcessor();
            UserPresets::load("Hostile", *p);
            EXPECT_NEAR(rig::plain(*p, "glitter"), expected, 1e-6f) << "preset loaded";
            EXPECT_EQ(UserPresets::loaded(*p), c.readable ? "Hostile" : "");
        }
        {
            // The pills' poll reads the loaded preset's file once; what it keeps of it is searched at every poll.
            auto p = rig::makeProcessor();
            NimbetContent content(*p);
            const auto source = presetSource(*p, content);
            // Set directly rather than through a load, so the processor names the preset without
            // having taken its values; the marker set next is what a readable file holds, so
            // nothing counts as changed.
            p->parameters.state.setProperty("userPreset", "Hostile", nullptr);
            rig::setPlain(*p, "glitter", marker);
            EXPECT_FALSE(source.changed());
            EXPECT_EQ(content.cachedPresetTree.isValid(), c.readable);
            // Even the file with 200,000 unknown children may leave no more entries than there are
            // parameters.
            EXPECT_LE(content.cachedPresetTree.getNumChildren(), parameterCount);
            if (c.readable)
            {
                rig::setPlain(*p, "glitter", 0.2f);
                EXPECT_TRUE(source.changed()) << "a turned knob marks the preset changed";
            }
        }
    }
}

// Only what the program writes nests 2 levels; the check itself is also used alone by both readers.
TEST_F(HostileTree, TheDepthCheckCountsTheRootAsLevelOne)
{
    EXPECT_TRUE(ShallowXml::isShallow("<a/>", 1));
    // A self-closing element is a level of its own: b is at level 2, so a limit of 2 admits it and
    // a limit of 1 does not.
    EXPECT_TRUE(ShallowXml::isShallow("<a><b/></a>", 2));
    EXPECT_FALSE(ShallowXml::isShallow("<a><b/></a>", 1));
    EXPECT_FALSE(ShallowXml::isShallow("", 16));
    EXPECT_FALSE(ShallowXml::isShallow("text", 16));
    EXPECT_TRUE(ShallowXml::isShallow("<a></a> anything after the root", 16));
}

// The ids of user presets must step around those of the commands. The test saves a few presets
// around that step, each with its own glitter, checks the ids of the whole menu, then picks each
// saved preset, which must load it and trigger no command.
TEST_F(HostileTree, UserPresetsPastTheFirstCommandIdKeepTheirOwnIds)
{
    using namespace PresetMenuIds;
    // 10,005 names: only the ones around the boundary need a file.
    juce::StringArray list;
    for (int i = 0; i < usersBeforeCommands + 4; ++i)
        list.add("p" + juce::String(i).paddedLeft('0', 5));
    const int boundary[] = { usersBeforeCommands - 2, usersBeforeCommands - 1, usersBeforeCommands,
                             usersBeforeCommands + 1, usersBeforeCommands + 2, usersBeforeCommands + 3 };

    auto p = rig::makeProcessor(0.0);
    NimbetContent content(*p);
    for (const int index : boundary)
    {
        // The values run from 0.08 to 0.13, one per file, so loading a neighbour instead would
        // show.
        rig::setPlain(*p, "glitter", 0.01f * (float) (index - usersBeforeCommands + 10));
        ASSERT_TRUE(UserPresets::save(list[index], *p));
    }
    p->parameters.state.setProperty("userPreset", list[0], nullptr);

    std::map<int, juce::String> items;
    const auto menu = buildJoinedPresetMenu(*p, list);
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr)
            continue;
        EXPECT_TRUE(items.emplace(item.itemID, item.text).second) << "id " << item.itemID << " is used twice";
    }
    EXPECT_EQ(items[saveAs], "Save As...");
    // Qualified because the C library has a remove of its own, which the using directive would
    // make ambiguous.
    EXPECT_EQ(items[PresetMenuIds::remove], "Delete \"p00000\"");
    EXPECT_EQ(items[showFolder], "Show Presets Folder");
    EXPECT_EQ(items[firstUser], "p00000");

    for (const int index : boundary)
    {
        SCOPED_TRACE(index);
        const int id = forUser(index);
        EXPECT_EQ(userIndex(id), index);
        EXPECT_TRUE(id != saveAs && id != PresetMenuIds::remove && id != showFolder);
        EXPECT_EQ(items[id], list[index]);

        handlePresetMenuResult(id, *p, content, list);
        EXPECT_EQ(UserPresets::loaded(*p), list[index]);
        EXPECT_NEAR(rig::plain(*p, "glitter"), 0.01f * (float) (index - usersBeforeCommands + 10), 1e-6f);
        EXPECT_EQ(content.saveDialog, nullptr) << "no Save As dialog";
    }
    EXPECT_TRUE(UserPresets::fileFor(list[usersBeforeCommands - 1]).existsAsFile()) << "nothing deleted";
    // Zero is what a menu returns when it is closed without a choice, so it too must map to no
    // preset.
    for (const int command : { saveAs, PresetMenuIds::remove, showFolder, none, 0, firstUser - 1 })
        EXPECT_EQ(userIndex(command), -1) << command;
}
