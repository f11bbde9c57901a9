#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** The floating panel in which the serial chain of the used bands is dragged into order. */
class SerialReorderPanel : public juce::Component
{
public:
    explicit SerialReorderPanel (VeskEQProcessor&);
    ~SerialReorderPanel() override;

    /** Fired by the panel's close button, and when serial routing goes off while it is shown. */
    std::function<void()> onClose;

    VeskEQProcessor& processor;

    /** Shows the panel centred in its parent at the width its chain wants (never wider than the
        parent). */
    void open();

    /** While shown, follows the used bands and the stored order, and closes when serial routing
        went off; the content calls it when the editor model reports a change. */
    void followChanges();

    /** Rebuilds the shown chain from "serialOrder" and the used bands. */
    void refreshOrder();

    /** The band indices in chain order, as shown. */
    const std::vector<int>& getOrder() const noexcept { return order; }

    /** The x of node i of the current chain. */
    float getNodeX (int i) const noexcept;

    /** Height of the line the nodes sit on. */
    static constexpr float nodeY = 78.0f;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    std::vector<int> order;
    int dragIndex = -1;
    float dragX = 0.0f;
    juce::TextButton closeButton { "x" };

    /** The width the chain wants, limited to the parent's width so the close button stays reachable. */
    int wantedWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SerialReorderPanel)
};
} // namespace vesk
