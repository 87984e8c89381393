// The pedal edition's view button: hidden from the start, and its command only re-applies the pedal view.
#include "UiFixture.h"

using PedalControls = uitest::UiFixture;

TEST_F(PedalControls, TheViewButtonIsHiddenAndNeverChoosesTheSceneView)
{
    EXPECT_FALSE(content->viewButton.isVisible());
    EXPECT_TRUE(content->viewButton.showingPedal);
    for (auto& knob : content->knobs)
        EXPECT_FALSE(knob->isVisible());

    const bool stored = processor.isPedalView();
    content->viewButton.onClick();
    EXPECT_EQ(processor.isPedalView(), stored) << "the pedal edition never writes the view choice";
    EXPECT_TRUE(content->pedalShown);
    EXPECT_EQ(content->getWidth(), 460);
    EXPECT_FALSE(content->viewButton.isVisible());
}
