// Times one step of the scene model at its busiest, every pool at its cap, and prints the median and the 95th
// percentile in milliseconds of the thread's CPU time. Nothing is asserted.
#include "NimbetScene.h"
#include "Scale.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
double threadMilliseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

NimbetUI::NimbetScene::Input busiest()
{
    NimbetUI::NimbetScene::Input input;
    auto& p = input.picture;
    p.scale = Nimbet::Scale::ofKind(1);
    p.inputLevel = 1.0f;
    p.levels[0] = p.levels[2] = p.levels[4] = 1.0f;
    p.loudestDegree = 0;
    p.echoAmount = p.shimmerAmount = p.deepAmount = p.ghostAmount = 1.0f;
    p.echoActivity = p.shimmerActivity = p.deepActivity = p.ghostActivity = 1.0f;
    input.glitter = input.bloom = input.swirl = 1.0f;
    input.massiveAmount = 0.8f;
    input.pointer = juce::Point<int>(120, -40);
    return input;
}

// Every record lives on and every pool is topped up to its cap with copies of what the scene made itself.
template <typename Record>
void fill(std::vector<Record>& pool, int cap)
{
    for (auto& r : pool)
        r.life = 1.0e6f;
    for (size_t i = 0; pool.size() < (size_t) cap && ! pool.empty(); ++i)
        pool.push_back(pool[i]);
}
} // namespace

int main()
{
    using NimbetUI::NimbetScene;
    NimbetScene scene;
    const auto input = busiest();
    for (int i = 0; i < 300; ++i)
        scene.update(input, 0.1f);

    fill(scene.particles, NimbetScene::maxParticles);
    fill(scene.flows, NimbetScene::maxFlows);
    for (auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        fill(moon->rises, NimbetScene::maxRises);
    fill(scene.wisps, NimbetScene::maxWisps);

    std::vector<double> times;
    for (int i = 0; i < 2000; ++i)
    {
        const double start = threadMilliseconds();
        scene.update(input, 1.0f / 30.0f);
        times.push_back(threadMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("scene update at its busiest (%zu particles, %zu flows, %zu+%zu+%zu rises, %zu wisps): "
                "median %.3f ms, 95th percentile %.3f ms per frame\n",
                scene.particles.size(), scene.flows.size(), scene.shimmerMoon.rises.size(),
                scene.deepMoon.rises.size(), scene.ghostMoon.rises.size(), scene.wisps.size(),
                times[times.size() / 2], times[times.size() * 95 / 100]);
    return 0;
}
