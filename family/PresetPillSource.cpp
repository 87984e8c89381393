// The preset pill's source over a plain factory preset list.
#include "PresetMenu.h"
#include "PresetPill.h"

namespace tulo::family
{
// Builds the callbacks through which a pill reads and drives a preset list. Each lambda captures
// the list by reference and asks it again on every call, so no state is kept here. Position 0 is
// the entry named Default; positions 1 to count() are stored at index position - 1.
PresetPill::Source PresetPill::sourceFor(PresetList& list)
{
    Source source;

    source.label = [&list] {
        const int cur = list.getCurrent();
        if (cur < 1 || cur > list.count())
            return juce::String();
        const auto& bank = list.presets[(size_t) (cur - 1)].bank;
        return bank.fromLastOccurrenceOf(":", false, false).trim();
    };

    source.name = [&list] {
        const int cur = list.getCurrent();
        return cur >= 1 && cur <= list.count() ? list.presets[(size_t) (cur - 1)].name : juce::String("Default");
    };

    source.changed = [&list] {
        const int cur = list.getCurrent();
        for (auto* p : list.state.processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
            if (parameter == nullptr || list.isIgnored(*parameter))
                continue;
            if (std::abs(parameter->getValue() - list.targetValue(cur, *parameter)) > 0.001f)
                return true;
        }
        return false;
    };

    source.step = [&list](int delta) {
        const int count = list.count();
        // Position 0 takes part in the wrap: with a count of 3, stepping -1 from 0 gives 3 % 4 =
        // 3, and +1 from 3 gives 8 % 4 = 0.
        list.load((delta + list.getCurrent() + count + 1) % (count + 1));
    };

    source.showMenu = [&list](juce::Component& target) {
        buildPresetMenu(list, list.getCurrent())
            .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target),
                           [&list, safe = juce::Component::SafePointer<juce::Component>(&target)](int id) {
                               // The menu reports 0 when dismissed, so item ids sit one above
                               // positions: id 1 loads position 0.
                               if (id > 0)
                                   list.load(id - 1);
                               if (auto* t = safe.getComponent())
                                   t->repaint();
                           });
    };

    return source;
}
} // namespace tulo::family
