// The preset menu: flat with section headers up to 30 rows, one submenu per bank run above that.
#include "PresetMenu.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One text per menu row: "-" separator, "#text" header, "name=id" item ("*" ticked, "!" disabled),
// "title{...}" submenu.
juce::String render(const juce::PopupMenu& menu)
{
    juce::StringArray rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            rows.add("-");
        else if (item.isSectionHeader)
            rows.add("#" + item.text);
        else if (item.subMenu != nullptr)
            rows.add(item.text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "!") + "{" + render(*item.subMenu) + "}");
        else
            rows.add(item.text + "=" + juce::String(item.itemID) + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "!"));
    }
    return rows.joinIntoString("|");
}

// Presets named p1, p2 ... with the given banks.
std::vector<tulo::Preset> presetsIn(const juce::StringArray& banks)
{
    std::vector<tulo::Preset> presets;
    for (int i = 0; i < banks.size(); ++i)
        presets.push_back({ "p" + juce::String(i + 1), banks[i], {} });
    return presets;
}

juce::StringArray repeated(const juce::String& bank, int times)
{
    juce::StringArray banks;
    for (int i = 0; i < times; ++i)
        banks.add(bank);
    return banks;
}

// "pF=F+1|...|pT=T+1"
juce::String items(int from, int to)
{
    juce::StringArray rows;
    for (int k = from; k <= to; ++k)
        rows.add("p" + juce::String(k) + "=" + juce::String(k + 1));
    return rows.joinIntoString("|");
}

struct MenuFixture : ::testing::Test
{
    juce::String menuFor(const juce::StringArray& banks, int current)
    {
        tulo::PresetList list(processor.parameters, presetsIn(banks));
        return render(tulo::buildPresetMenu(list, current));
    }

    TestProcessor processor { juce::AudioProcessorValueTreeState::ParameterLayout {} };
};
} // namespace

TEST_F(MenuFixture, ShortListsAreFlatWithSectionHeaders)
{
    const std::tuple<juce::StringArray, int, juce::String> cases[] = {
        { {}, 0, "Default=1*" },
        { {}, 5, "Default=1" },
        { { "A: x", "A: x", "B: y" }, 2, "Default=1|#A: x|p1=2|p2=3*|#B: y|p3=4" },
        { { "A", "A", "B" }, 0, "Default=1*|#A|p1=2|p2=3|#B|p3=4" },
        { { "A", "A", "B" }, -1, "Default=1|#A|p1=2|p2=3|#B|p3=4" },
        { { "A", "A", "B" }, 4, "Default=1|#A|p1=2|p2=3|#B|p3=4" },
        { { "", "A", "" }, 3, "Default=1|p1=2|#A|p2=3|#|p3=4*" },
        { { "A", "B", "A" }, 1, "Default=1|#A|p1=2*|#B|p2=3|#A|p3=4" },
    };

    for (const auto& [banks, current, expected] : cases)
        EXPECT_EQ(menuFor(banks, current), expected) << banks.joinIntoString(",") << " current " << current;
}

TEST_F(MenuFixture, ThirtyRowsIsTheLastFlatForm)
{
    // 25 presets in 4 banks: 25 + 4 + 1 = 30 rows
    auto thirty = repeated("A", 7);
    thirty.addArray(repeated("B", 6));
    thirty.addArray(repeated("C", 6));
    thirty.addArray(repeated("D", 6));
    EXPECT_EQ(menuFor(thirty, 25),
              "Default=1|#A|" + items(1, 7) + "|#B|" + items(8, 13) + "|#C|" + items(14, 19) + "|#D|" + items(20, 24)
                  + "|p25=26*");

    // one more preset: 31 rows, so one submenu per bank
    auto thirtyOne = thirty;
    thirtyOne.add("D");
    EXPECT_EQ(menuFor(thirtyOne, 26),
              "Default=1|-|A{" + items(1, 7) + "}|B{" + items(8, 13) + "}|C{" + items(14, 19) + "}|D{" + items(20, 25)
                  + "|p26=27*}");
}

TEST_F(MenuFixture, SubmenusForBankRunsAndUnbankedItemsOnTop)
{
    // two unbanked presets, then A, B and A again: 28 + 3 runs + 1 = 32 rows
    auto banks = repeated("", 2);
    banks.addArray(repeated("Music: A", 13));
    banks.add("Music: B");
    banks.addArray(repeated("Music: A", 12));

    EXPECT_EQ(menuFor(banks, 0),
              "Default=1*|-|p1=2|-|p2=3|-|Music: A{" + items(3, 15) + "}|Music: B{p16=17}|Music: A{" + items(17, 28)
                  + "}");
    // the submenu holding the current preset carries no tick of its own
    EXPECT_EQ(menuFor(banks, 16),
              "Default=1|-|p1=2|-|p2=3|-|Music: A{" + items(3, 15) + "}|Music: B{p16=17*}|Music: A{" + items(17, 28)
                  + "}");
}
