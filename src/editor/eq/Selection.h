#pragma once

#include "processor/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vesk
{
/** The selected band slots and the primary one among them (−1: none). */
struct Selection
{
    std::array<bool, numBands> selected {};
    int primary = -1;

    int count() const noexcept
    {
        int n = 0;
        for (bool s : selected)
            n += s ? 1 : 0;
        return n;
    }

    void clear() noexcept
    {
        selected.fill (false);
        primary = -1;
    }

    void selectOnly (int band) noexcept
    {
        clear();
        if (band >= 0 && band < numBands)
        {
            selected[(size_t) band] = true;
            primary = band;
        }
    }

    bool operator== (const Selection&) const = default;
};

/** The one band selection an editor shows, and who shows it. The editor model holds it; the display
    edits it, and the display, the band panel, the strip and the content are told when it changed.
    A component built on its own holds its own. */
class SelectionModel
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void selectionChanged() = 0;
    };

    const Selection& get() const noexcept { return current; }
    /** The selection to change in place; commit() tells the listeners. */
    Selection& edit() noexcept { return current; }

    /** Makes a selection the current one and tells the listeners when it differs. */
    void set (const Selection& s)
    {
        current = s;
        commit();
    }

    /** Tells the listeners when the selection differs from what they were last told, the last added
        first: a container that adds itself after its children shows or hides them before they follow. */
    void commit()
    {
        if (current == announced)
            return;
        announced = current;
        // A listener may remove itself or another one, or change the selection again, while it is told.
        const auto toTell = listeners;
        for (auto it = toTell.rbegin(); it != toTell.rend(); ++it)
            if (std::find (listeners.begin(), listeners.end(), *it) != listeners.end())
                (*it)->selectionChanged();
    }

    void addListener (Listener* l) { listeners.push_back (l); }
    void removeListener (Listener* l) { listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end()); }

private:
    Selection current, announced;
    std::vector<Listener*> listeners;
};
} // namespace vesk
