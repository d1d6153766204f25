#pragma once
// The console's skin images by name: each is the number of its PNG resource
// in skin.rc. The console asks for an image by its name here, never by its
// number. Sizes are width x height in pixels; RGB images have no alpha.
//
// Written by tools/skingen/skingen.py together with the images; regenerate
// rather than edit.

namespace skin {

enum class ImageId : unsigned int {
    MainBackground = 129,      // 567 x 500: main window background; fixes the window's size
    LoginBackground = 130,     // 567 x 500: login panel background
    LocalLogin = 131,          // 209 x 214: "Local Management" button
    RemoteLogin = 132,         // 209 x 214: "Remote Management" button
    LocalLoginHover = 133,     // 209 x 214: "Local Management" button, pointer over
    RemoteLoginHover = 134,    // 209 x 214: "Remote Management" button, pointer over
    Close = 135,               // 23 x 19: close button
    CloseHover = 136,          // 23 x 19: close button, pointer over
    Minimize = 137,            // 21 x 19: minimize button
    MinimizeHover = 138,       // 21 x 19: minimize button, pointer over
    RemoteForm = 139,          // 440 x 284: remote login form panel
    FormButton = 140,          // 97 x 27: "Clear" and "Login" buttons
    FormButtonHover = 141,     // 97 x 27: "Clear" and "Login" buttons, pointer over
    TempTab = 143,             // 49 x 37: page-bar button TEMP
    TempTabSelected = 144,     // 49 x 37: page-bar button TEMP, selected
    FanTab = 145,              // 49 x 37: page-bar button FAN
    FanTabSelected = 146,      // 49 x 37: page-bar button FAN, selected
    VoltageTab = 147,          // page-bar button Voltage: not in the set, the page is never offered
    VoltageTabSelected = 148,  // page-bar button Voltage, selected: not in the set
    WdtTab = 149,              // 49 x 37: page-bar button WDT
    WdtTabSelected = 150,      // 49 x 37: page-bar button WDT, selected
    DioTab = 151,              // 49 x 37: page-bar button DIO
    DioTabSelected = 152,      // 49 x 37: page-bar button DIO, selected
    SmartFanTab = 153,         // 49 x 37: page-bar button Smart Fan
    SmartFanTabSelected = 154, // 49 x 37: page-bar button Smart Fan, selected
    EventTab = 155,            // 49 x 37: page-bar button Event
    EventTabSelected = 156,    // 49 x 37: page-bar button Event, selected
    SetupTab = 157,            // 49 x 37: page-bar button SETUP
    SetupTabSelected = 158,    // 49 x 37: page-bar button SETUP, selected
    TempFirstRowIcon = 159,    // 50 x 22: icon of the first temperature row
    RowBar = 160,              // 464 x 8: row and decoration bar, shared
    TempRowIcon = 161,         // 57 x 26: icon of the other temperature rows
    CheckUnchecked = 162,      // 24 x 24: check box, shared
    CheckChecked = 163,        // 24 x 24: check box checked, shared
    TempPageIcon = 164,        // 42 x 28: temperature page icon
    EditBackground = 165,      // 81 x 26: edit field background, shared
    FanRowIcon = 166,          // 28 x 39: fan row icon
    FanPageIcon = 167,         // 31 x 31: fan page icon
    WdtPageIcon = 168,         // 39 x 33, RGB: watchdog page icon
    WdtCountField = 169,       // 127 x 34: watchdog count field background
    WdtButton = 170,           // 179 x 146: watchdog start/stop button
    WdtButtonHover = 171,      // 179 x 146: watchdog start/stop button, pointer over
    WdtRadio = 172,            // 24 x 24: radio mark, loaded by the watchdog page and not drawn
    WdtRadioChecked = 173,     // 24 x 24: radio mark checked, loaded by the watchdog page and not drawn
    DioInputIcon = 174,        // 43 x 27: DIO "Input Pin" row icon
    DioOutputIcon = 175,       // 51 x 27: DIO "Output Pin" row icon
    DioRowPanel = 176,         // 482 x 108: DIO pin row panel
    DioLampOff = 177,          // 19 x 19: DIO level lamp, low
    DioLampOn = 178,           // 19 x 19: DIO level lamp, high
    DioPinBox = 179,           // 22 x 22: DIO pin box; its width sets the pin spacing
    DioPinBoxChecked = 180,    // 22 x 22: DIO pin box checked
    SmartFanPageIcon = 181,    // 42 x 31: smart fan page icon
    FanListHeader = 182,       // 92 x 24: smart fan list header and switch; the CPU page's selection background
    SetButton = 183,           // 109 x 40: smart fan "Set" button
    SetButtonHover = 184,      // 109 x 40: smart fan "Set" button, pointer over
    EventPageIcon = 185,       // 40 x 34, RGB: Event List page icon
    BeepSwitchOff = 186,       // 212 x 163: beep switch off
    BeepSwitchOn = 188,        // 212 x 163: beep switch on
    CheckCheckedHover = 190,   // 24 x 24: check box checked, pointer over, shared
    CheckUncheckedHover = 191, // 24 x 24: check box, pointer over, shared
    SaveLoadButton = 192,      // 203 x 71, RGB: "Save" and "Load" buttons
    SaveLoadButtonHover = 193, // 203 x 71, RGB: "Save" and "Load" buttons, pointer over
    FanListButton = 194,       // 73 x 20, RGB: smart fan list buttons
    FanListButtonHover = 195,  // 73 x 20, RGB: smart fan list buttons, pointer over
    SetupPageIcon = 196,       // 33 x 33: SETUP page icon
    BackButton = 197,          // 50 x 37: login panel back button
    BackButtonHover = 198,     // 50 x 37: login panel back button, pointer over
    PowerTab = 199,            // 49 x 37: page-bar button POWER
    PowerTabSelected = 200,    // 49 x 37: page-bar button POWER, selected
    PowerPageIcon = 201,       // 31 x 35: POWER page icon
    PowerButtonLit = 202,      // 161 x 161: POWER page button, lit look
    PowerButton = 203,         // 161 x 161: POWER page button, plain look
    CpuTab = 204,              // 49 x 37: page-bar button CPU
    CpuTabSelected = 205,      // 49 x 37: page-bar button CPU, selected
};

} // namespace skin
