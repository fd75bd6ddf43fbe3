#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick::Pack {

// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and the work is large enough to be worth watching.
class TProgressBar {
public:
    static constexpr std::uint64_t MinimumTotal = 16u << 20;

    void Start(std::string label, std::uint64_t total);
    void Advance(std::uint64_t count) { SetPosition(FPosition + count); }
    void SetPosition(std::uint64_t position);
    void Finish();

private:
    void Draw();

    std::string FLabel;
    std::uint64_t FTotal = 0;
    std::uint64_t FPosition = 0;
    int FDrawnPercent = -1;
    bool FActive = false;
};

} // namespace Tarnwick::Pack
