#include "ui/consolewindows.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qorv/srwlock.h>

namespace ui {

namespace {

struct Registry {
    SRWLOCK lock = SRWLOCK_INIT;
    std::unordered_map<HWND, ConsoleWindow*> windows;
    // Changes with every window added or removed and every move in a child order.
    unsigned generation = 0;
    struct Children {
        unsigned generation;
        std::vector<HWND> list;
    };
    std::unordered_map<HWND, Children> children;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

void AddConsoleWindow(HWND hwnd, ConsoleWindow* window)
{
    Registry& r = TheRegistry();
    qorv::srw_exclusive hold(r.lock);
    r.windows[hwnd] = window;
    ++r.generation;
}

void RemoveConsoleWindow(HWND hwnd) noexcept
{
    Registry& r = TheRegistry();
    qorv::srw_exclusive hold(r.lock);
    r.windows.erase(hwnd);
    r.children.erase(hwnd);
    ++r.generation;
}

ConsoleWindow* FindConsoleWindow(HWND hwnd) noexcept
{
    Registry& r = TheRegistry();
    qorv::srw_shared hold(r.lock);
    const auto found = r.windows.find(hwnd);
    return found != r.windows.end() ? found->second : nullptr;
}

void ConsoleChildOrderChanged() noexcept
{
    Registry& r = TheRegistry();
    qorv::srw_exclusive hold(r.lock);
    ++r.generation;
}

namespace {

// The console windows among `parent`'s direct children, in the platform's
// child order (the topmost first).
std::vector<HWND> ConsoleChildren(HWND parent)
{
    Registry& r = TheRegistry();
    unsigned generation;
    {
        qorv::srw_shared hold(r.lock);
        const auto kept = r.children.find(parent);
        if (kept != r.children.end() && kept->second.generation == r.generation) return kept->second.list;
        generation = r.generation;
    }
    // Asked without the lock: the platform's answers may send messages.
    std::vector<HWND> all;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        all.push_back(child);
    qorv::srw_exclusive hold(r.lock);
    std::vector<HWND> ours;
    for (HWND child : all)
        if (r.windows.count(child)) ours.push_back(child);
    // Kept only if nothing changed meanwhile, and only for a window of ours.
    if (generation == r.generation && r.windows.count(parent)) r.children[parent] = {generation, ours};
    return ours;
}

} // namespace

void RepaintVisibleChildren(HWND parent)
{
    for (HWND child : ConsoleChildren(parent))
        if (::IsWindowVisible(child))
            if (ConsoleWindow* window = FindConsoleWindow(child)) window->OnRepaintRequest();
}

void AddVisibleChildrenLook(HWND parent)
{
    for (HWND child : ConsoleChildren(parent))
        if (::IsWindowVisible(child))
            if (ConsoleWindow* window = FindConsoleWindow(child)) window->OnLookRequest();
}

} // namespace ui
