/*
 * Draws a progress bar on one line of standard error, redrawn in place through a carriage return.
 * Start decides once whether the bar is shown at all. Draw writes only when the whole percentage
 * changes, and Finish draws it full and ends the line.
 */
#include "tools/pack/Progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define TWK_ISATTY _isatty
#define TWK_FILENO _fileno
#else
#include <unistd.h>
#define TWK_ISATTY isatty
#define TWK_FILENO fileno
#endif

namespace Tarnwick::Pack {

void TProgressBar::Start(std::string label, std::uint64_t total)
{
    FLabel = std::move(label);
    FTotal = total;
    FPosition = 0;
    FDrawnPercent = -1;
    // A 10 MiB job, or standard error redirected to a file, stays silent until the next Start.
    FActive = total >= MinimumTotal && TWK_ISATTY(TWK_FILENO(stderr));
    Draw();
}

void TProgressBar::SetPosition(std::uint64_t position)
{
    FPosition = position;
    Draw();
}

void TProgressBar::Draw()
{
    if (!FActive || FTotal == 0)
        return;
    // 5 MiB of 20 MiB gives 25 percent, which fills 10 of the 40 cells.
    const int percent = static_cast<int>(FPosition * 100 / FTotal);
    if (percent == FDrawnPercent)
        return;
    FDrawnPercent = percent;
    constexpr int Width = 40;
    const int filled = percent * Width / 100;
    std::fprintf(stderr, "\r%-10s [%.*s%*s] %3d%%  %llu/%llu MiB", FLabel.c_str(), filled,
                 "========================================", Width - filled, "", percent,
                 static_cast<unsigned long long>(FPosition >> 20), static_cast<unsigned long long>(FTotal >> 20));
    std::fflush(stderr);
}

void TProgressBar::Finish()
{
    if (FActive) {
        FPosition = FTotal;
        Draw();
        std::fputc('\n', stderr);
    }
    FActive = false;
}

} // namespace Tarnwick::Pack
