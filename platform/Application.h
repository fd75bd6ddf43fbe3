#pragma once

namespace Tarnwick::Platform {

// The toolkit's application object and message loop.
class TApplication {
public:
    // Connects to the display; false when there is none.
    static bool Initialize(int& argc, char**& argv);
    static bool Initialized();
    static void Run();
    static void Terminate();
    // Handles pending events without waiting.
    static void ProcessMessages();
};

} // namespace Tarnwick::Platform
