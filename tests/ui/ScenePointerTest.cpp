// The scene's frame takes the pointer where the scene view's mouse events last put it: over the view itself it
// is the hover point; over one of the view's children (which take their own events), or outside the view,
// there is none.
#include "UiFixture.h"

#include <vector>

namespace
{
struct ScenePointer : uitest::ClockedSceneFixture
{
    ScenePointer()
    {
        content->setVisible(true);
        content->addToDesktop(0);
        testing_support::pumpFor(50);
    }

    ~ScenePointer() override
    {
        if (content != nullptr)
            content->removeFromDesktop();
    }

    // A mouse move the window system reports at `point` of the content, then one frame.
    void moveTo(juce::Point<int> point)
    {
        auto* peer = content->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        frameAfter(33.0);
    }

    // Content points over the scene view itself, the first `count` found on a coarse grid.
    std::vector<juce::Point<int>> pointsOverTheView(int count)
    {
        std::vector<juce::Point<int>> points;
        auto& hero = content->hero;
        for (int y = 60; y < hero.getHeight() && (int) points.size() < count; y += 37)
            for (int x = 30; x < hero.getWidth() && (int) points.size() < count; x += 53)
                if (hero.getComponentAt(x, y) == &hero)
                    points.push_back(content->getLocalPoint(&hero, juce::Point<int>(x, y)));
        return points;
    }
};
} // namespace

TEST_F(ScenePointer, TheFrameTakesThePointerWhereTheViewsEventsLastPutIt)
{
    auto& hero = content->hero;
    if (content->getPeer() == nullptr)
        GTEST_SKIP() << "no window";
    const auto points = pointsOverTheView(3);
    ASSERT_EQ(points.size(), 3u);

    for (const auto point : points)
    {
        moveTo(point);
        ASSERT_TRUE(hero.pointer.has_value()) << point.toString();
        EXPECT_EQ(*hero.pointer, (point - hero.getPosition()).toFloat()) << point.toString();
        // Frames without a new event keep it.
        frameAfter(33.0);
        ASSERT_TRUE(hero.pointer.has_value()) << point.toString();
        EXPECT_EQ(*hero.pointer, (point - hero.getPosition()).toFloat()) << point.toString();
    }

    // Over one of the view's own children (the sample strip), and outside the view: no hover point.
    ASSERT_FALSE(hero.strip.getBounds().isEmpty());
    moveTo(content->getLocalPoint(&hero.strip, hero.strip.getLocalBounds().getCentre()));
    EXPECT_FALSE(hero.pointer.has_value());
    moveTo(points[0]);
    EXPECT_TRUE(hero.pointer.has_value());
    moveTo(content->getLocalPoint(&hero, juce::Point<int>(hero.getWidth() + 5, 10)));
    EXPECT_FALSE(hero.pointer.has_value());
}
