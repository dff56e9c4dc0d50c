/*
 * Holds the main frame's command tables and hands them out as plain data; no command is carried
 * out here. A numeric command id ties them together: the text table, the menu, the tool bars and
 * the accelerators name the same command by the same number. The menu rows carry only ids, and
 * their labels are looked up through the string of the id when the menu is first asked for. The
 * menu, tool bars and accelerators are each built once and returned by reference, while the save
 * menu of a layout is returned as a copy.
 */
#include "viewer/shell/MainFrameMenus.h"

#include "platform/ui/core/StringTable.h"

namespace {

// Each row pairs a command id with its menu text and, after the line break, its tip. The ampersand
// marks the mnemonic letter and stays in the text. Rows without a line break have no tip, such as
// the galleries in double angle brackets. Every command id used by MainFrameMenu has a row here,
// so a new menu command needs one too, or its label has no neutral text to come from.
const plat::ui::NeutralTexts kCommandTexts{
    {57601, L"&Open CT Task Folder...\nOpen a CT task folder"},
    {57603, L"Save Data Set &As...\nSave the viewing state under a new label"},
    {33731, L"&Quick Save\nSave the viewing state"},
    {368, L"Save\nSave the viewing state"},
    {33190, L"&Export...\nExport the data set"},
    {33089, L"&Print...\nSend to Varnel"},
    {57665, L"E&xit\nQuit the viewer"},
    {57643, L"&Undo\nUndo"},
    {57635, L"Cu&t\nCut"},
    {57634, L"&Copy\nCopy"},
    {57637, L"&Paste\nPaste"},
    {32852, L"&Delete\nDelete the selection"},
    {57642, L"Select &All\nSelect all"},
    {33018, L"&Histogram\nView the histogram window"},
    {33344, L"&Tools\nShow or hide the tools pane"},
    {32775, L"&Cursors\nShow or hide the positioning cursors"},
    {33029, L"&1:1 Scale\nScale images to the window or show as 1:1"},
    {59393, L"&Status Bar\nShow or hide the status bar"},
    {33727, L"&XYZ\nXYZ layout"},
    {33728, L"&SLNR\nSLNR layout"},
    {33729, L"&Dual-SLNR\nDual-SLNR layout"},
    {35001, L"&Customize...\nCustomize the tool bars"},
    {32791, L"&Length Measurement\nMeasure length"},
    {26009, L"&Angle Measurement\nMeasure angle"},
    {32782, L"&Select\nSelect objects"},
    {32795, L"&Magnify\nMagnify region"},
    {32794, L"E&rase\nErase objects"},
    {32783, L"Draw M&PR Spline\nDraw an MPR spline on the axial slice"},
    {33192, L"&Nerve Canal\nMark the nerve canal"},
    {33251, L"Partial Slice &Region\nPartial slice region"},
    {33253, L"&Zoom Out of Partial Slice\nZoom out of a partial slice region"},
    {526, L"Draw &Airway\nDraw airway"},
    {33178, L"&Undo Cut\nUndo the last cut"},
    {33277, L"&Dynamic Cut\nCut interactively"},
    {33260, L"Delete &Ball\nDelete with a ball"},
    {33144, L"Reverse &X\nReverse the X direction"},
    {33145, L"Reverse &Z\nReverse the Z direction"},
    {245, L"&Help\nOpen the manual"},
    {2000, L"<<Annotation Tools Gallery>>"},
    {33293, L"<<Ravo Cut Gallery>>"},
    {33363, L"<<Orientation Gallery>>"},
    {33655, L"<<Snapshot Gallery>>"},
    {33618, L"<<Data Set Gallery>>"},
    {33643, L"<<Implant Favourites Gallery>>"},
    {178, L"Color"},
    {198, L"Selection Color"},
    {218, L"Current Cross Section Color"},
    {297, L"Spline Curve Color"},
    {298, L"Spline Control Points Color"},
    {33274, L"Line"},
    {522, L"Free-hand Line"},
    {33275, L"Rectangle"},
    {33276, L"Ellipse"},
    {595, L"Polygon"},
    {33237, L"Arrow"},
    {33242, L"Text"},
    {594, L"Line Profile"},
    {33177, L"Cut Z (Upper)"},
    {33168, L"Cut Y (Front)"},
    {33176, L"Cut X (Right)"},
    {33353, L"Cut Z (Lower)"},
    {33352, L"Cut Y (Back)"},
    {33351, L"Cut X (Left)"},
    {551, L"Original"},
    {552, L"Saved"},
    {553, L"Front"},
    {554, L"Back"},
    {555, L"Top"},
    {556, L"Bottom"},
    {557, L"Left"},
    {558, L"Right"},
    {33660, L"One-click save to database"},
    {33661, L"One-click save to DICOM server"},
    {33662, L"One-click print image"},
};

}  // namespace

// Keeps the ampersand and cuts off only the tip: 33190 gives "&Export...", and "Export the data
// set" is dropped.
std::wstring CommandMenuText(UINT nID) {
  std::wstring text;
  // The result is not checked: text starts empty, and an empty text passes through the cut below
  // unchanged.
  plat::ui::LoadString(nID, text);
  // Without a line break find returns npos, and substr then takes the whole string, so 178 gives
  // "Color".
  return text.substr(0, text.find(L'\n'));
}

// The lambda runs on the first call only, so the labels are fixed with the strings loadable at
// that moment. The neutral texts must be in place before then, and later changes to them do not
// reach this menu.
const std::vector<XTPMenuEntry>& MainFrameMenu() {
  static const std::vector<XTPMenuEntry> menu = [] {
    struct Row {
      int nLevel;
      UINT nID;
      const wchar_t* pszPopup;  // a popup's title (nID 0); null for commands and separators
    };
    // Row order carries the tree: a row belongs to the nearest popup above it that is one level
    // lower. So 33618 at level 2 sits under "&Data Sets", and the next level 1 row is back in
    // "&File". Moving a popup means moving its children with it.
    static const Row rows[] = {
        {0, 0, L"&File"},       {1, 57601, nullptr}, {1, 57603, nullptr}, {1, 33731, nullptr},
        {1, 0, L"&Data Sets"},  {2, 33618, nullptr}, {1, 0, L"S&napshot"}, {2, 33655, nullptr},
        {1, 0, nullptr},        {1, 33190, nullptr}, {1, 33089, nullptr}, {1, 0, nullptr},
        {1, 57665, nullptr},    {0, 0, L"&Edit"},    {1, 57643, nullptr}, {1, 0, nullptr},
        {1, 57635, nullptr},    {1, 57634, nullptr}, {1, 57637, nullptr}, {1, 32852, nullptr},
        {1, 0, nullptr},        {1, 57642, nullptr}, {0, 0, L"&View"},    {1, 33018, nullptr},
        {1, 33344, nullptr},    {1, 32775, nullptr}, {1, 33029, nullptr}, {1, 59393, nullptr},
        {1, 0, nullptr},        {1, 0, L"&Layout"},  {2, 33727, nullptr}, {2, 33728, nullptr},
        {2, 33729, nullptr},    {1, 0, L"C&olors"},  {2, 198, nullptr},   {2, 218, nullptr},
        {2, 297, nullptr},      {2, 298, nullptr},   {1, 0, nullptr},     {1, 35001, nullptr},
        {0, 0, L"&Tools"},      {1, 32791, nullptr}, {1, 26009, nullptr}, {1, 32782, nullptr},
        {1, 0, L"&Annotations"}, {2, 2000, nullptr}, {1, 32795, nullptr}, {1, 32794, nullptr},
        {1, 0, nullptr},        {1, 32783, nullptr}, {1, 33192, nullptr}, {1, 33251, nullptr},
        {1, 33253, nullptr},    {1, 526, nullptr},   {0, 0, L"&3D"},      {1, 0, L"&Cut"},
        {2, 33293, nullptr},    {1, 33178, nullptr}, {1, 33277, nullptr}, {1, 33260, nullptr},
        {1, 0, nullptr},        {1, 0, L"&Orientation"}, {2, 33363, nullptr}, {1, 33144, nullptr},
        {1, 33145, nullptr},    {0, 0, L"&Help"},    {1, 245, nullptr},
    };
    std::vector<XTPMenuEntry> entries;
    // A popup takes its own title and any other row the text of its id. Separators have id 0 and
    // go through the same lookup, so id 0 must stay without a string.
    for (const Row& row : rows)
      entries.push_back({row.nLevel, row.nID, row.pszPopup ? row.pszPopup : CommandMenuText(row.nID)});
    return entries;
  }();
  return menu;
}

// The ids are those of the menu, except 368, which stands only on the Standard bar and whose
// drop-down comes from LayoutSaveMenu.
const std::vector<MainFrameToolBar>& MainFrameToolBars() {
  static const std::vector<MainFrameToolBar> bars{
      {59392, L"Standard", {57601, 368, 33190, 33089, 0, 33018, 33344, 32775, 33029, 0, 245}},
      {59419, L"Annotations", {32791, 26009, 2000, 32795, 32794, 32783, 33251, 0, 198, 218, 297, 298}},
      {59420, L"3D", {33293, 33178, 33363, 0, 33655}},
  };
  return bars;
}

std::vector<XTPMenuEntry> LayoutSaveMenu(int nLayout) {
  // The position in this array is the layout number, so a new layout goes at the end. Labels are
  // written out here and do not come from the command texts. Equal labels can mean different
  // commands: "&X Image" is 33215 for layout 0 but 33748 for layout 3. Only 33198 is shared, by
  // layouts 1 and 2.
  static const std::vector<XTPMenuEntry> menus[] = {
      {{1, 33215, L"&X Image"}, {1, 33219, L"&Y Image"}, {1, 33217, L"&Z Image"}, {1, 33221, L"&Volume Rendering"},
       {1, 0, L""}, {1, 33223, L"XYZ + Volume &Rendering"}},
      {{1, 33198, L"&Axial"}, {1, 32888, L"&Panorama"}, {1, 32890, L"Selected &Cross Sections"}},
      {{1, 33198, L"&Axial"}, {1, 33706, L"&Panorama ( 1 )"}, {1, 33707, L"Selected &Cross Sections ( 1 )"},
       {1, 33708, L"Pa&norama ( 2 )"}, {1, 33709, L"Selected C&ross Sections ( 2 )"}},
      {{1, 33748, L"&X Image"}, {1, 33749, L"&Y Image"}, {1, 33750, L"&Z Image"}, {1, 33751, L"&Volume Rendering"},
       {1, 0, L""}, {1, 33753, L"All"}},
  };
  // The bound 4 must match the number of menus above. The range is tested before indexing, so -1
  // or 4 yields an empty list.
  return nLayout >= 0 && nLayout < 4 ? menus[nLayout] : std::vector<XTPMenuEntry>{};
}

// Several keys may lead to one command, as Ctrl+C and Ctrl+Insert both give 57634, but each key
// stands in one row only. A second row for a key would leave two commands competing for it.
const std::vector<MainFrameAccelerator>& MainFrameAccelerators() {
  using K = QKeySequence;
  // Delete, Escape, Return, Backspace and the arrows are bound without a modifier, though text
  // fields use these keys as well. Qt reports the keypad's Enter as Key_Enter, so the Key_Return
  // row does not cover it.
  static const std::vector<MainFrameAccelerator> table{
      {K(Qt::ALT | Qt::Key_F4), 33301},
      {K(Qt::CTRL | Qt::Key_C), 57634},
      {K(Qt::CTRL | Qt::Key_Insert), 57634},
      {K(Qt::SHIFT | Qt::Key_Delete), 57635},
      {K(Qt::CTRL | Qt::Key_X), 57635},
      {K(Qt::Key_Delete), 32852},
      {K(Qt::Key_Escape), 32851},
      {K(Qt::CTRL | Qt::Key_V), 57637},
      {K(Qt::SHIFT | Qt::Key_Insert), 57637},
      {K(Qt::CTRL | Qt::Key_A), 57642},
      {K(Qt::ALT | Qt::Key_Backspace), 57643},
      {K(Qt::CTRL | Qt::Key_Z), 57643},
      {K(Qt::Key_Return), 32854},
      {K(Qt::CTRL | Qt::Key_O), 57601},
      {K(Qt::CTRL | Qt::SHIFT | Qt::Key_S), 57603},
      {K(Qt::CTRL | Qt::Key_N), 33619},
      {K(Qt::Key_Left), 32839},
      {K(Qt::CTRL | Qt::Key_Left), 32839},
      {K(Qt::Key_Down), 32849},
      {K(Qt::CTRL | Qt::Key_Down), 32849},
      {K(Qt::Key_End), 32837},
      {K(Qt::Key_Home), 32836},
      {K(Qt::Key_Right), 32838},
      {K(Qt::CTRL | Qt::Key_Right), 32838},
      {K(Qt::Key_PageDown), 32845},
      {K(Qt::Key_Backspace), 32846},
      {K(Qt::Key_PageUp), 32846},
      {K(Qt::Key_Up), 32850},
      {K(Qt::CTRL | Qt::Key_Up), 32850},
      {K(Qt::CTRL | Qt::Key_P), 33089},
      {K(Qt::SHIFT | Qt::Key_Left), 32949},
      {K(Qt::SHIFT | Qt::Key_Down), 32947},
      {K(Qt::SHIFT | Qt::Key_End), 32951},
      {K(Qt::SHIFT | Qt::Key_Home), 32950},
      {K(Qt::SHIFT | Qt::Key_Right), 32948},
      {K(Qt::SHIFT | Qt::Key_Up), 32946},
      {K(Qt::CTRL | Qt::ALT | Qt::Key_F1), 33127},
      {K(Qt::CTRL | Qt::Key_F1), 33190},
      {K(Qt::Key_F12), 33190},
      {K(Qt::Key_F1), 245},
      {K(Qt::Key_F4), 33018},
      {K(Qt::Key_F2), 592},
      {K(Qt::SHIFT | Qt::Key_F1), 33727},
      {K(Qt::SHIFT | Qt::Key_F2), 33728},
      {K(Qt::CTRL | Qt::Key_F2), 33374},
      {K(Qt::SHIFT | Qt::Key_F3), 33729},
      {K(Qt::CTRL | Qt::Key_F3), 33378},
      {K(Qt::CTRL | Qt::Key_F5), 32783},
      {K(Qt::CTRL | Qt::Key_F6), 33192},
      {K(Qt::CTRL | Qt::Key_F7), 33242},
      {K(Qt::CTRL | Qt::Key_F8), 32791},
      {K(Qt::CTRL | Qt::Key_F9), 32775},
      {K(Qt::CTRL | Qt::Key_F10), 33660},
      {K(Qt::CTRL | Qt::Key_F11), 33661},
      {K(Qt::CTRL | Qt::Key_S), 33731},
  };
  return table;
}
