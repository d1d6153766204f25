#pragma once
// The DIO page: the board's digital input and output pins, one box and one
// lamp per pin. A worker reads the pins every 50 ms under the firmware lock
// and asks for a repaint only when a level changed; clicking an output box
// switches that output. The output levels can be saved to and loaded from
// Set.ini.

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "page/page.h"
#include "rules/dio.h"
#include "skin/mycheckbox.h"

class CDioPage : public Cpage {
public:
    using Cpage::Cpage;

    static constexpr UINT kFirstPinId = 1500; // + pin box index, inputs first
    static constexpr UINT kPollPeriodMs = 50;
    // wParam of the worker's repaint request after a level changed.
    static constexpr WPARAM kPinsChanged = 1010;

    int PageProbe(int index) override;
    // Still: the icons, panels, headings and pin numbers. Live: the lamps
    // and the boxes, which follow the pins.
    void PaintPage() override;
    void AddStillLook(skin::LookKey& key) const override;
    LRESULT OnCheckBox(UINT id, int checked) override;
    void SaveSettings() override;
    void LoadSettings() override;
    void Reconnected() override;

    const dio::PinCounts& Counts() const noexcept { return counts_; }
    uint32_t PinState() const noexcept { return pinState_; }
    // The last good reading.
    WMIACCESS::ValuePack Record() const noexcept { return ReadValue(0); }
    // Box k of the 24 slots: inputs from 0, outputs after them.
    CMyCheckBox& PinBox(int k) noexcept { return boxes_[k]; }
    CMyCheckBox& InputBox(int k) noexcept { return boxes_[k]; }
    CMyCheckBox& OutputBox(int k) noexcept { return boxes_[counts_.inputs + k]; }

protected:
    BOOL OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void DoRound() override;
    // The round asks for its own repaint, only when the pins changed.
    bool RepaintAfterRound() const override { return false; }
    // The pin boxes never overlap: each visible one is drawn directly, live.
    void PaintChildren() override;
    void AddChildrenLook() override {}

private:
    // One reading of the pins under the firmware lock; the state word and the
    // boxes follow the record as it then stands.
    void Poll();
    // Sets every box to its bit of the state word, on the window's thread.
    void ShowPinState() noexcept;
    void PaintStillPart(Gdiplus::Graphics& g) const;
    int Boxes() const noexcept { return counts_.inputs + counts_.outputs; }
    // Calls visit(place, k, high) for input pin k, then output pin k.
    template <class Visit>
    void ForEachPin(Visit visit) const;

    // The last good reading is value record 0: written by the worker and by
    // the probe, read by the window thread for a write.
    dio::PinCounts counts_;
    // Written by the worker (readings) and the window thread (writes).
    std::atomic<uint32_t> pinState_{0};
    // The worker's: the state at its last repaint request.
    uint32_t lastShown_ = 0;
    // The state the boxes were last set to, by whoever polls (the window
    // thread at initialisation, then the worker); and whether a click or a
    // load has changed a box since.
    uint32_t boxesState_ = 0;
    std::atomic<bool> boxesStale_{true};
    WMIACCESS::ValuePack writeRecord_ = {};
    CMyCheckBox boxes_[dio::kPinSlots];
};
