/*
 * Supplies the GUI's default look as one CSS text compiled into the program, so a styled GUI needs
 * no theme file. Widget rules read their colours and sizes from custom properties, and the media
 * blocks at the end mostly change those properties instead of repeating the rules. The text is
 * handed out as a view without being parsed here; GuiSubsystem copies it, adds a font rule and
 * installs the result as the user-agent sheet. That places it beneath the game's sheets, which can
 * restyle a widget by setting a token.
 */
#include "Engine/Gui/GuiTheme.h"

namespace engine::gui
{

namespace
{

// Order matters in this text. A button's background is var(--button-background, var(--accent)):
// #33507a by default, #cdd8ea once the light block redefines --accent. Media blocks follow the
// base tokens because their :root has equal weight and wins only by coming later. With light and
// high contrast together, --border ends as #9aa4b4 and --text-dim follows the light --text,
// #1c2530. The reduced-motion block names toast.pop separately, since that selector outweighs
// plain toast and its scale(0.9) would otherwise remain; the opacity fade is kept. The literal
// ends at the first )css" sequence, so the sheet must not contain one.
constexpr char8_t kTheme[] = u8R"css(
/* Base tokens: the dark palette, radii, spacing, font sizes, widths and motion. */
:root {
  --accent: #33507a;
  --on-accent: #f4f7fb;
  --accent-strong: #4a90d9;
  --selection: #2f5f9e;
  --focus-ring: #4f9cff;
  --surface: #14161c;
  --surface-sunken: #14161a;
  --surface-raised: #1d2129;
  --surface-header: #252a35;
  --control: #20242b;
  --control-raised: #23262e;
  --chrome: #1a1d24;
  --chrome-raised: #22262f;
  --track: #2b2f37;
  --scrollbar: #1e2128;
  --thumb: #4a505c;
  --text: #d2d8e0;
  --text-dim: #c2c9d4;
  --text-strong: #f0f4f8;
  --text-title: #e6ebf2;
  --border: #343b49;
  --outline: #8a93a2;
  --separator: #3a3f4b;
  --grip: #5a6274;
  --danger: #c0392b;
  --success: #3fa06a;
  --warning: #d9a03a;
  --shadow-color: rgba(0, 0, 0, 0.5);
  --window-close-text: #aab3c2;
  --radius-small: 3px;
  --radius: 6px;
  --radius-large: 10px;
  --space-xs: 2px;
  --space-s: 4px;
  --space-m: 6px;
  --space-l: 9px;
  --space-xl: 14px;
  --font-small: 12px;
  --font-body: 16px;
  --font-title: 20px;
  --font-heading: 28px;
  --border-width: 1px;
  --focus-width: 2px;
  --motion-fast: 0.15s;
  --motion-slow: 0.3s;
  --easing: ease;

  /* Derived states. */
  --control-hover: color-mix(in srgb, var(--control-raised) 94%, white);
  --chrome-hover: color-mix(in srgb, var(--chrome-raised) 90%, white);
  --overlay-hover: rgba(255, 255, 255, 0.18);
  --row-hover: rgba(255, 255, 255, 0.07);
  --disabled-opacity: 0.45;
}

/* Widget rules: each part's colour through its own token, falling back to a base token. */
.panel { background-color: var(--panel-background, var(--surface)); }
label, listboxitem, menuitem, menusubmenu, checkbox, radio, switch, expanderheader { color: var(--label-text, var(--text)); }
button {
  background-color: var(--button-background, var(--accent));
  color: var(--button-text, var(--on-accent));
  padding: var(--button-padding, var(--space-l));
  text-align: center;
  transition: opacity var(--motion-fast);
}
button:hover { opacity: 0.9; }
button:active { opacity: 0.78; }
button:disabled, checkbox:disabled, radio:disabled, switch:disabled, textfield:disabled, textarea:disabled, numberfield:disabled, combobox:disabled, slider:disabled { opacity: var(--disabled-opacity); }
tab {
  background-color: var(--tab-background, var(--control-raised));
  color: var(--tab-text, var(--text-dim));
  padding: var(--space-m) 10px;
  column-gap: var(--space-m);
  text-align: start;
}
tab:hover { background-color: var(--tab-hover-background, var(--control-hover)); }
tab:checked { background-color: var(--tab-checked-background, var(--accent)); color: var(--tab-checked-text, var(--on-accent)); }
tab.dragging { background-color: var(--tab-dragging-background, #4a6fa5); color: var(--tab-dragging-text, #ffffff); cursor: grabbing; }
tab > close { color: var(--tab-text, var(--text-dim)); }
tab > close:hover { background-color: var(--overlay-hover); }
tablist { background-color: var(--tab-background, var(--control-raised)); color: var(--tab-text, var(--text-dim)); }
tablist:hover { background-color: var(--tab-hover-background, var(--control-hover)); }
closeall { color: var(--tab-text, var(--text-dim)); }
closeall:hover { background-color: var(--overlay-hover); }
textfield, textarea {
  background-color: var(--field-background, var(--control));
  color: var(--field-text, var(--text-strong));
  padding: var(--space-m);
  cursor: text;
}
numberfield {
  background-color: var(--field-background, var(--control));
  color: var(--field-text, var(--text-strong));
  padding: var(--space-m);
  cursor: text;
}
spinbutton::arrow { color: var(--spinbutton-arrow); }
listbox { background-color: var(--list-background, var(--surface-sunken)); color: var(--list-text, var(--text)); }
listbox::selection { background-color: var(--list-selection, var(--selection)); }
listview { background-color: var(--list-background, var(--surface-sunken)); color: var(--list-text, var(--text)); }
listview::selection { background-color: var(--list-selection, var(--selection)); }
tableview { background-color: var(--list-background, var(--surface-sunken)); color: var(--list-text, var(--text)); }
tableview::selection { background-color: var(--list-selection, var(--selection)); }
tableheader { background-color: var(--table-header-background, var(--control-raised)); }
tableheadercell { color: var(--table-header-text, var(--text-dim)); }
treeview { background-color: var(--list-background, var(--surface-sunken)); color: var(--list-text, var(--text)); }
treeview::selection { background-color: var(--list-selection, var(--selection)); }
listboxitem:hover, listviewrow:hover, tablerow:hover, treerow:hover { background-color: var(--list-hover, var(--row-hover)); }
combobox { background-color: var(--combobox-background, var(--control)); color: var(--combobox-text, var(--text-strong)); }
scrollview { background-color: var(--scrollview-background, var(--surface-sunken)); }
scrollbar { background-color: var(--scrollbar-background, var(--scrollbar)); }
scrollbar::thumb { background-color: var(--scrollbar-thumb, var(--thumb)); }
window, messagebox {
  background-color: var(--window-background, var(--surface-raised));
  color: var(--window-text, var(--text));
  border: var(--border-width) solid var(--window-border, var(--border));
  border-radius: var(--radius-large);
  box-shadow: 0 14px 36px var(--shadow-color);
}
window::title, messagebox::title { background-color: var(--window-title-background, var(--surface-header)); }
window::grip { background-color: var(--window-grip, var(--grip)); }
titlebar > label { color: var(--window-title-text, var(--text-title)); }
titlebar > close { color: var(--window-close-text); }
titlebar > close:hover { background-color: var(--overlay-hover); }
.dialogmessage { white-space: pre-wrap; }
.dialogbutton { border-radius: var(--radius); padding: var(--space-m) var(--space-xl); }
.dialogbutton:hover { opacity: 0.9; }
.dialogbutton.primary { background-color: var(--accent); color: var(--on-accent); }
.dialogbutton.destructive { background-color: var(--danger); color: #ffffff; }
menu { background-color: var(--menu-background, var(--chrome)); color: var(--label-text, var(--text)); }
menuitem::highlight, menusubmenu::highlight { background-color: var(--menu-highlight, var(--selection)); }
menuitem:disabled, menusubmenu:disabled { opacity: var(--disabled-opacity); }
menuseparator::line { background-color: var(--menu-separator, var(--separator)); }
splitter-handle { background-color: var(--splitter-handle, var(--separator)); }
splitter-handle:hover, splitter-handle:active, splitter-handle:focus-visible { background-color: var(--splitter-handle-active, var(--accent)); }
menubar { background-color: var(--menubar-background, var(--chrome-raised)); }
.menubutton { color: var(--label-text, var(--text)); }
.menubutton:hover { background-color: var(--menubar-hover, var(--chrome-hover)); }
.menubutton.selected { background-color: var(--menubar-selected, var(--accent)); color: var(--menubar-selected-text, var(--on-accent)); }
tabbar { background-color: var(--tabbar-background, var(--chrome)); }
tabpages { background-color: var(--tabpages-background, var(--chrome)); }
slider::track { background-color: var(--slider-track, var(--track)); }
slider::fill { background-color: var(--slider-fill, var(--accent-strong)); }
slider::thumb { background-color: var(--slider-thumb, #cfd6e0); }
slider::focus { background-color: var(--focus-ring); }
dragpreview { background-color: var(--dragpreview-background, #2b3444); opacity: 0.92; }
dragpreview::effect { color: var(--dragpreview-effect, #8fc1ff); }
dragpreview.tab { opacity: 0.85; border-radius: 0; }
tooltip.drophint.refused { color: var(--drop-refused, #ff8a80); }
toast {
  background-color: var(--toast-background, var(--surface-raised));
  border-radius: var(--radius);
  padding: var(--space-m) var(--space-l);
  width: var(--toast-width, 320px);
  box-shadow: 0 4px 14px var(--shadow-color);
  transition: opacity var(--motion-fast), transform var(--motion-fast);
}
toast:entering, toast:leaving { opacity: 0; transform: translate(0, 8px); }
toast.pop:entering, toast.pop:leaving { opacity: 0; transform: scale(0.9); }
toast.still { transition: none; }
toast.bare { background-color: transparent; padding: 0; box-shadow: none; width: auto; }
toastmark { background-color: var(--toast-info, var(--accent)); width: 4px; height: 100%; min-height: 16px; border-radius: 2px; }
toast.success toastmark { background-color: var(--toast-success, var(--success)); }
toast.warning toastmark { background-color: var(--toast-warning, var(--warning)); }
toast.error toastmark { background-color: var(--toast-error, var(--danger)); }
toast label.title, toast label.message { white-space: normal; overflow-wrap: break-word; }
toast label.title { font-weight: bold; color: var(--text-strong); }
toast label.count { color: var(--text-dim); }
toast button.close { background-color: transparent; color: var(--window-close-text); }
toast button.close:hover { background-color: var(--overlay-hover); }
toast button.action { background-color: var(--button-background, var(--accent)); color: var(--button-text, var(--on-accent)); }
button:focus-visible, combobox:focus-visible, checkbox:focus-visible, radio:focus-visible, switch:focus-visible, tab:focus-visible, expanderheader:focus-visible, listbox:focus-visible, listview:focus-visible, treeview:focus-visible, tableview:focus-visible, editablelabel:focus-visible { box-shadow: 0 0 0 var(--focus-width) var(--focus-ring); }
textfield:focus, textarea:focus, numberfield:focus { box-shadow: 0 0 0 var(--focus-width) var(--focus-ring); }
checkbox::box { border-color: var(--checkbox-box, var(--outline)); }
checkbox::mark { background-color: var(--checkbox-mark, var(--accent-strong)); }
radio::ring { border-color: var(--radio-ring, var(--outline)); }
radio::dot { background-color: var(--radio-dot, var(--accent-strong)); }
progressbar::track { background-color: var(--progress-track, var(--track)); }
progressbar::fill { background-color: var(--progress-fill, var(--accent-strong)); }

/* Skins: each falls back to the less specific skin, finally none. */
button { border-image: var(--button-skin, none); border-radius: var(--button-radius, 0); }
button:hover { border-image: var(--button-hover-skin, var(--button-skin, none)); }
button:active { border-image: var(--button-pressed-skin, var(--button-hover-skin, var(--button-skin, none))); }
textfield, textarea, numberfield { border-image: var(--field-skin, none); border-radius: var(--field-radius, 0); }
combobox { border-image: var(--combobox-skin, var(--field-skin, none)); border-radius: var(--combobox-radius, 0); }
window, messagebox { border-image: var(--window-skin, none); border-radius: var(--window-radius, var(--radius-large)); }
menu { border-image: var(--menu-skin, var(--window-skin, none)); border-radius: var(--menu-radius, 0); }

@media (prefers-color-scheme: light) {
  :root {
    --accent: #cdd8ea;
    --on-accent: #17202b;
    --accent-strong: #2f6fb0;
    --selection: #bcd6f4;
    --focus-ring: #2f7de1;
    --surface: #dde3ec;
    --surface-sunken: #f2f4f8;
    --surface-raised: #f6f8fb;
    --surface-header: #e7ebf2;
    --control: #ffffff;
    --control-raised: #cfd6e2;
    --chrome: #f2f4f8;
    --chrome-raised: #d0d6e0;
    --track: #c2cad6;
    --scrollbar: #d5dbe4;
    --thumb: #a3abb8;
    --text: #1c2530;
    --text-dim: #3a4453;
    --text-strong: #10161d;
    --text-title: #17202b;
    --border: #c9d1dd;
    --outline: #5a6474;
    --separator: #c2c8d2;
    --grip: #9aa4b4;
    --shadow-color: rgba(20, 30, 50, 0.25);
    --control-hover: color-mix(in srgb, var(--control-raised) 94%, black);
    --chrome-hover: color-mix(in srgb, var(--chrome-raised) 92%, black);
    --overlay-hover: rgba(0, 0, 0, 0.12);
    --row-hover: rgba(0, 0, 0, 0.06);
    --tab-checked-background: #ffffff;
    --tab-checked-text: #17202b;
    --tab-dragging-background: #9cc0ef;
    --tab-dragging-text: #17202b;
    --menu-highlight: #9cc0ef;
    --menubar-selected: #9cc0ef;
    --menubar-selected-text: #17202b;
    --tabbar-background: #d8dee8;
    --tabpages-background: #e6eaf1;
    --slider-thumb: #3a4658;
    --spinbutton-arrow: #5a6474;
    --dragpreview-background: #ffffff;
    --dragpreview-effect: #2f6fb0;
    --drop-refused: #c0392b;
    --window-title-text: #17202b;
    --window-close-text: #5a6474;
  }
}

@media (prefers-contrast: more) {
  :root {
    --border: #9aa4b4;
    --outline: #c2c9d4;
    --separator: #8a93a2;
    --text-dim: var(--text);
    --focus-width: 3px;
  }
}

@media (prefers-reduced-motion: reduce) {
  toast:entering, toast:leaving, toast.pop:entering, toast.pop:leaving { transform: none; }
}
)css";

} // namespace

// Returns a view of the constant text itself, with no copy or allocation, so the call is cheap and
// the view stays valid as long as the program runs. The text is the same at each call and knows
// nothing of the current font: it defines --font-body but sets no font-family on :root.
// UserAgentSheetText adds that rule to its own copy, after the theme, so the family can change
// while this constant stays as it is. An edit to a token here reaches the widgets whose rules fall
// back to it, unless a more specific token is set.
foundation::core::StringView ThemeStyleSheet()
{
    // The length comes from the array's size, known when compiling, so the long text is not
    // scanned for its end; the 1 taken off is the terminating zero, which a CSS parser should not
    // see as content. This holds only while kTheme is an array: for a pointer, sizeof would give
    // the pointer's own size, and with 8-byte pointers the view would shrink to 7 characters. The
    // size counts char8_t units, so a character outside ASCII would count as several.
    return foundation::core::StringView(kTheme, sizeof kTheme - 1);
}

} // namespace engine::gui
