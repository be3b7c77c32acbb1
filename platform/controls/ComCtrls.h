// Common controls: the page control with its tab sheets, the month calendar and the date/time picker.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/StdCtrls.h"
#include "platform/classes/Collections.h"
#include "platform/classes/StringLists.h"

#include <functional>
#include <vector>

namespace qz {

// Registers the controls of this unit for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterComControls();

enum : UINT {
  TCN_SELCHANGE = static_cast<UINT>(-551),
  TCN_SELCHANGING = static_cast<UINT>(-552),
  DTN_DATETIMECHANGE = static_cast<UINT>(-759),
  DTN_DROPDOWN = static_cast<UINT>(-754),
  DTN_CLOSEUP = static_cast<UINT>(-753),
  MCN_SELECT = static_cast<UINT>(-746),
  MCN_SELCHANGE = static_cast<UINT>(-749),
};

using TTabChangingEvent = TMethodEvent<void(TObject* Sender, bool& AllowChange)>;

class TPageControl;

// ---- tab sheet ----------------------------------------------------------------------------------------------

class TTabSheet : public TWinControl {
  QZ_CLASS(TTabSheet, TWinControl)

 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pageControl);
  // Form descriptions give the page control as the parent.
  void SetParent(TWinControl* parent) override;
  int PageIndex() const;
  void SetPageIndex(int index);
  // The index among the visible tabs, -1 when the tab is hidden.
  int TabIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer v);

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

  static void Publish(TPublisher<TTabSheet>& p);

 protected:
  void PaintBackground(HDC dc) override;
  void CMTextChanged(TMessage& m) override;
  void CMShowingChanged(TMessage& m) override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  Integer imageIndex_ = -1;
};

// ---- tab placement --------------------------------------------------------------------------------------------

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
QZ_ENUM_INFO(TTabPosition, "tpTop", "tpBottom", "tpLeft", "tpRight")
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
QZ_ENUM_INFO(TTabStyle, "tsTabs", "tsButtons", "tsFlatButtons")

// The page and tab controls lay their tabs out as if they stood on top (along the client's width, or its
// height for tabs at the left or right) and place each rectangle on the side TabPosition names.
constexpr int kTabButtonGap = 3;  // between tab buttons, and from them to the page
SIZE TabSpace(TTabPosition position, const TRect& client);
TRect PlaceTab(const TRect& r, TTabPosition position, const TRect& client);
// A selected tab of the tabs style stands out of the row on the three sides away from the page.
TRect RaisedTab(const TRect& r, TTabPosition position);
// The tab's face and edges: tabs open towards the page (their edges run extend pixels into its frame),
// buttons raised with the selected one sunken, flat buttons with only the selected one sunken.
void DrawTabFace(TCanvas* c, const TRect& r, TTabPosition position, TTabStyle style, bool selected, int extend);

// ---- page control -------------------------------------------------------------------------------------------

// Pages with tabs in one row above them, drawn in the classic look. Clicking a tab, Ctrl+Tab (backwards with
// Shift) and the arrow keys on the focused control change the page: OnChanging may refuse, OnChange follows.
class TPageControl : public TCustomControl {
  QZ_CLASS(TPageControl, TCustomControl)

 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return activePage_; }
  // Shows the page (without OnChanging and OnChange); nullptr shows none.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  // The index of the active tab among the visible tabs.
  int TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }
  void SetTabIndex(int index);
  // The next (or previous) page with a visible tab after `current`, cyclic; nullptr when there is none.
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  // Moves to the next page as a user would: OnChanging, then the page, then OnChange.
  void SelectNextPage(bool goForward, bool checkTabVisible = true);
  // The visible tab at a client point, -1 for none.
  int IndexOfTabAt(int x, int y);
  // The rectangle of a visible tab (client coordinates).
  TRect TabRect(int tabIndex);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition v);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle v);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

  static void Publish(TPublisher<TPageControl>& p);

 protected:
  virtual bool CanChange();
  virtual void Change();
  void ShowControl(TControl* control) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void AdjustClientRect(TRect& rect) override;
  void Paint() override;
  void PaintBackground(HDC) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }
  void CMDialogKey(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  void UpdateTabs();
  // Changes to the tab as the user does (OnChanging, OnChange); false when refused.
  bool ChangeByUser(TTabSheet* page);
  int TabHeight();
  int TabWidth(TTabSheet* page);
  // The tab row's depth from the client's edge to the page frame.
  int StripDepth();
  std::vector<TTabSheet*> VisibleTabs() const;
  void DrawTab(TCanvas* c, TTabSheet* page, TRect r, bool selected);

  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
  TImageList* images_ = nullptr;
  TTabPosition tabPosition_ = tpTop;
  TTabStyle style_ = tsTabs;
};

// ---- month calendar colours ------------------------------------------------------------------------------------

class TMonthCalColors : public TPersistent {
  QZ_CLASS(TMonthCalColors, TPersistent)

 public:
  explicit TMonthCalColors(TControl* owner) : owner_(owner) {}
  TPersistent* GetOwner() override { return owner_; }
  void Assign(TPersistent* source) override;

  TColor BackColor() const { return colors_[0]; }
  void SetBackColor(TColor v) { Set(0, v); }
  TColor TextColor() const { return colors_[1]; }
  void SetTextColor(TColor v) { Set(1, v); }
  TColor TitleBackColor() const { return colors_[2]; }
  void SetTitleBackColor(TColor v) { Set(2, v); }
  TColor TitleTextColor() const { return colors_[3]; }
  void SetTitleTextColor(TColor v) { Set(3, v); }
  TColor MonthBackColor() const { return colors_[4]; }
  void SetMonthBackColor(TColor v) { Set(4, v); }
  TColor TrailingTextColor() const { return colors_[5]; }
  void SetTrailingTextColor(TColor v) { Set(5, v); }

  static void Publish(TPublisher<TMonthCalColors>& p);

 private:
  void Set(int i, TColor v);
  TControl* owner_;
  TColor colors_[6] = {clWindow, clWindowText, clBtnFace, clBtnText, clWindow, clGrayText};
};

// ---- month calendar -----------------------------------------------------------------------------------------

// One month as a grid of days (weeks begin on Monday); arrows and Page Up/Down move the date, the header's
// arrows the month.
class TMonthCalendar : public TCustomControl {
  QZ_CLASS(TMonthCalendar, TCustomControl)

 public:
  explicit TMonthCalendar(TComponent* owner);
  TDateTime Date() const { return date_; }
  void SetDate(TDateTime date);
  TMonthCalColors* CalColors() const { return calColors_.get(); }
  void SetCalColors(TMonthCalColors* v) { calColors_->Assign(v); }
  // The size the calendar needs in its font.
  SIZE MinimumSize();
  // The day at a client point (0 when none) and the header arrows (-1 previous, +1 next month).
  TDateTime DayAt(int x, int y);
  int ArrowAt(int x, int y);

  TNotifyEvent OnClick;
  TNotifyEvent OnChange;   // the date changed
  TNotifyEvent OnSelect;   // a day was clicked or Enter pressed

  static void Publish(TPublisher<TMonthCalendar>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

 private:
  struct Layout {
    int cellW, cellH, headerH, dayNamesH;
  };
  Layout Measure();
  void ChangeDate(TDateTime date);
  TDateTime FirstCell() const;
  TDateTime date_;
  TOwned<TMonthCalColors> calColors_;
};

// ---- date/time picker ------------------------------------------------------------------------------------------

enum TDateTimeKind { dtkDate, dtkTime };
QZ_ENUM_INFO(TDateTimeKind, "dtkDate", "dtkTime")
enum TDTDateMode { dmComboBox, dmUpDown };
QZ_ENUM_INFO(TDTDateMode, "dmComboBox", "dmUpDown")
enum TDTDateFormat { dfShort, dfLong };
QZ_ENUM_INFO(TDTDateFormat, "dfShort", "dfLong")

// A field showing a date or a time. Left and Right choose a part (day, month, year or hour, minute, second),
// Up and Down or digits change it; F4, Alt+Down or the button open the calendar (dates in combo-box mode).
// The calendar's opening and closing reach the picker as CN_NOTIFY with DTN_DROPDOWN and DTN_CLOSEUP.
class TDateTimePicker : public TCustomControl {
  QZ_CLASS(TDateTimePicker, TCustomControl)

 public:
  explicit TDateTimePicker(TComponent* owner);
  ~TDateTimePicker() override;

  TDateTime DateTime() const { return dateTime_; }
  void SetDateTime(TDateTime v);
  // The date part (the time part is kept).
  TDateTime Date() const;
  void SetDate(TDateTime v);
  // The time part (the date part is kept).
  TDateTime Time() const;
  void SetTime(TDateTime v);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind v);
  TDTDateMode DateMode() const { return dateMode_; }
  void SetDateMode(TDTDateMode v);
  TDTDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat v);
  bool DroppedDown() const { return calendarForm_ != nullptr; }
  // Opens and closes the calendar.
  void DropDown();
  void CloseUp(bool accept);
  // The calendar while it is open.
  TMonthCalendar* Calendar() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  static void Publish(TPublisher<TDateTimePicker>& p);

 protected:
  AnsiString GetText() override;
  void Paint() override;
  void CreateParams(TCreateParams& params) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; }
  void WMKillFocus(TMessage& m) override;
  virtual void CNNotify(TMessage& m);
  virtual void Change();
  void Dispatch(TMessage& m) override;

 private:
  enum TPart { ptDay, ptMonth, ptYear, ptHour, ptMinute, ptSecond };
  std::vector<TPart> Parts() const;
  void StepPart(int delta);
  void TypeDigit(int digit);
  void Notify(UINT code);
  TRect ButtonRect();
  void CalendarSelect(TObject* sender);

  TDateTime dateTime_;
  TDateTimeKind kind_ = dtkDate;
  TDTDateMode dateMode_ = dmComboBox;
  TDTDateFormat dateFormat_ = dfShort;
  int part_ = 0;        // index into Parts()
  int typed_ = 0;       // digits typed into the part so far
  int typedValue_ = 0;
  TCustomForm* calendarForm_ = nullptr;
  TDateTime dateBeforeDrop_ = 0;
};


// ---- tab control --------------------------------------------------------------------------------------------

// A row of tabs above a framed area; the tabs are texts, not pages. Clicking a tab or the arrow keys change
// TabIndex: OnChanging may refuse, OnChange follows.
class TTabControl : public TCustomControl {
  QZ_CLASS(TTabControl, TCustomControl)

 public:
  explicit TTabControl(TComponent* owner);
  ~TTabControl() override;

  TStrings* Tabs() const { return tabs_.get(); }
  void SetTabs(TStrings* v) { tabs_->Assign(v); }
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int v);
  TRect TabRect(int index);
  int IndexOfTabAt(int x, int y);
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition v);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle v);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

  static void Publish(TPublisher<TTabControl>& p);

 protected:
  void AdjustClientRect(TRect& rect) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

 private:
  void ChangeByUser(int index);
  void TabsChanged(TObject*);
  int TabHeight();
  // The tabs' depth across their row.
  int Thickness();
  TOwned<TStringList> tabs_;
  int tabIndex_ = -1;
  TTabPosition tabPosition_ = tpTop;
  TTabStyle style_ = tsTabs;
};

// ---- status bar ---------------------------------------------------------------------------------------------

enum TStatusPanelStyle { psText, psOwnerDraw };
QZ_ENUM_INFO(TStatusPanelStyle, "psText", "psOwnerDraw")
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
QZ_ENUM_INFO(TStatusPanelBevel, "pbNone", "pbLowered", "pbRaised")

class TStatusPanel : public TCollectionItem {
  QZ_CLASS(TStatusPanel, TCollectionItem)

 public:
  explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}
  void Assign(TPersistent* source) override;

  AnsiString Text() const { return text_; }
  void SetText(const AnsiString& v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel v);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle v);

  static void Publish(TPublisher<TStatusPanel>& p);

 protected:
  AnsiString GetDisplayName() override { return text_.empty() ? TCollectionItem::GetDisplayName() : text_; }

 private:
  AnsiString text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  TStatusPanelStyle style_ = psText;
};

class TStatusBar;

class TStatusPanels : public TOwnedCollection {
  QZ_CLASS(TStatusPanels, TOwnedCollection)

 public:
  explicit TStatusPanels(TStatusBar* bar);
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TStatusBar* bar_;
};

using TDrawPanelEvent = TMethodEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

// Panels side by side along the bottom of a form (the last one takes the rest), or one simple text.
class TStatusBar : public TCustomControl {
  QZ_CLASS(TStatusBar, TCustomControl)

 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;

  TStatusPanels* Panels() const { return panels_.get(); }
  void SetPanels(TStatusPanels* v) { panels_->Assign(v); }
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool v);
  AnsiString SimpleText() const { return simpleText_; }
  void SetSimpleText(const AnsiString& v);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool v);
  // The rectangle of a panel (client coordinates).
  TRect PanelRect(int index);

  TDrawPanelEvent OnDrawPanel;

  static void Publish(TPublisher<TStatusBar>& p);

 protected:
  void Paint() override;

 private:
  TOwned<TStatusPanels> panels_;
  AnsiString simpleText_;
  bool simplePanel_ = false;
  bool sizeGrip_ = true;
};

// ---- track bar and progress bar --------------------------------------------------------------------------

enum TTrackBarOrientation { trHorizontal, trVertical };
QZ_ENUM_INFO(TTrackBarOrientation, "trHorizontal", "trVertical")
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
QZ_ENUM_INFO(TTickMark, "tmBottomRight", "tmTopLeft", "tmBoth")
enum TTickStyle { tsNone, tsAuto, tsManual };
QZ_ENUM_INFO(TTickStyle, "tsNone", "tsAuto", "tsManual")

// A thumb on a channel between Min and Max. Clicking the channel moves by PageSize toward the point, the arrow
// keys by LineSize, Page Up/Down by PageSize, Home and End to the ends; dragging the thumb follows the mouse.
class TTrackBar : public TCustomControl {
  QZ_CLASS(TTrackBar, TCustomControl)

 public:
  explicit TTrackBar(TComponent* owner);

  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Frequency() const { return frequency_; }
  void SetFrequency(int v);
  int LineSize() const { return lineSize_; }
  void SetLineSize(int v) { lineSize_ = v; }
  int PageSize() const { return pageSize_; }
  void SetPageSize(int v) { pageSize_ = v; }
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation v);
  TTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark v);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle v);
  // The thumb's rectangle and the position a point along the channel stands for.
  TRect ThumbRect();
  int PositionAt(int x, int y);

  TNotifyEvent OnChange;

  static void Publish(TPublisher<TTrackBar>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

 private:
  TRect ChannelRect();
  bool Vertical() const { return orientation_ == trVertical; }
  int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, lineSize_ = 1, pageSize_ = 2;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tickMarks_ = tmBottomRight;
  TTickStyle tickStyle_ = tsAuto;
  bool dragging_ = false;
};

// Scoped: the string grid's print borders have values of the same names.
enum class TProgressBarOrientation { pbHorizontal, pbVertical };
QZ_ENUM_INFO(TProgressBarOrientation, "pbHorizontal", "pbVertical")

// A sunken bar filled in blocks (or smoothly) in the highlight colour to Position between Min and Max.
class TProgressBar : public TCustomControl {
  QZ_CLASS(TProgressBar, TCustomControl)

 public:
  explicit TProgressBar(TComponent* owner);

  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v) { step_ = v; }
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation v);
  // Advance by Step (by delta), wrapping to Min past Max.
  void StepIt() { StepBy(step_); }
  void StepBy(int delta);
  // The filled part (client coordinates).
  TRect BarRect();

  static void Publish(TPublisher<TProgressBar>& p);

 protected:
  void Paint() override;

 private:
  int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = TProgressBarOrientation::pbHorizontal;
};


// ---- tree view ----------------------------------------------------------------------------------------------

class TTreeNodes;
class TTreeView;

// A node of a tree view; its children belong to it.
class TTreeNode : public TPersistent {
  QZ_CLASS(TTreeNode, TPersistent)

 public:
  TTreeNode(TTreeNodes* owner, TTreeNode* parent, const AnsiString& text);
  ~TTreeNode() override;

  TTreeNodes* Owner() const { return owner_; }
  TTreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;
  int Index() const;
  int Level() const { return parent_ ? parent_->Level() + 1 : 0; }
  AnsiString Text() const { return text_; }
  void SetText(const AnsiString& v);
  Pointer Data() const { return data_; }
  void SetData(Pointer v) { data_ = v; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int v);
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int v);
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool v);
  // Frees the node with its children.
  void Delete();
  // Edits the text in place (Enter or focus loss writes it, Esc drops it); false when the view is hidden or
  // has no parent.
  bool EditText();

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  void Changed();
  TTreeNodes* owner_;
  TTreeNode* parent_;
  std::vector<TTreeNode*> children_;
  AnsiString text_;
  Pointer data_ = nullptr;
  int imageIndex_ = -1, selectedIndex_ = -1, stateIndex_ = -1;
  bool expanded_ = false;
};

// The nodes of a tree view. Item counts every node, in the order of the tree (parents before children).
class TTreeNodes : public TPersistent {
  QZ_CLASS(TTreeNodes, TPersistent)

 public:
  explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
  ~TTreeNodes() override;

  TTreeView* Owner() const { return owner_; }
  // A node after the last sibling of `sibling` (at the top when nullptr).
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
  // A node after the last child of `parent` (at the top when nullptr).
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
  void Delete(TTreeNode* node);
  void Clear();
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int Count() const;
  TTreeNode* Item(int index) const;
  int RootCount() const { return static_cast<int>(roots_.size()); }
  TTreeNode* Root(int index) const { return roots_.at(static_cast<std::size_t>(index)); }

 private:
  friend class TTreeNode;
  friend class TTreeView;
  void Changed();
  void Removed(TTreeNode* node);
  TTreeView* owner_;
  std::vector<TTreeNode*> roots_;
  int updateCount_ = 0;
};

// The edit box over a node's or an item's text while it is edited: Enter and focus loss hand the text to the
// commit, Esc drops it; either way the box hides (its view frees it). Cancel closes it without writing.
class TViewTextEdit : public TEdit {
  QZ_CLASS(TViewTextEdit, TEdit)

 public:
  using TCommit = std::function<void(const AnsiString&)>;
  TViewTextEdit(TWinControl* view, const TRect& bounds, const AnsiString& text, TCommit commit);
  void Cancel() { Finish(false); }
  bool Editing() const { return static_cast<bool>(commit_); }

 protected:
  void KeyDown(Word& key, TShiftState shift) override;
  void DoExit() override;

 private:
  void Finish(bool commit);
  TWinControl* view_;
  TCommit commit_;
};

using TTVChangedEvent = TMethodEvent<void(TObject* Sender, TTreeNode* Node)>;

// Nodes in rows, indented by level with [+]/[-] buttons. Clicking a row selects it, its button or a double
// click expands or collapses it; Up and Down move the selection, Left and Right collapse and expand.
class TTreeView : public TCustomControl {
  QZ_CLASS(TTreeView, TCustomControl)

 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  TTreeNodes* Items() const { return items_.get(); }
  TTreeNode* Selected() const { return selected_; }
  void SetSelected(TTreeNode* node);
  // The node in the top row.
  TTreeNode* TopItem();
  void SetTopItem(TTreeNode* node);
  int Indent() const { return indent_; }
  void SetIndent(int v);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool v);
  bool ShowRoot() const { return showRoot_; }
  void SetShowRoot(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  void FullExpand();
  void FullCollapse();
  // The nodes whose rows show (every ancestor expanded), in row order.
  std::vector<TTreeNode*> VisibleNodes() const;
  TTreeNode* GetNodeAt(int x, int y);
  int RowHeight();
  // The open in-place editor (nullptr when none is open).
  TViewTextEdit* Editor() const { return editor_ && editor_->Editing() ? editor_.get() : nullptr; }

  TTVChangedEvent OnChange;

  static void Publish(TPublisher<TTreeView>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

 private:
  friend class TTreeNodes;
  friend class TTreeNode;
  void NodeRemoved(TTreeNode* node);
  bool EditNode(TTreeNode* node);
  int Frame() const { return borderStyle_ == bsSingle ? 2 : 0; }
  int NodeLeft(const TTreeNode* node) const;
  TOwned<TTreeNodes> items_;
  TOwned<TViewTextEdit> editor_;
  TTreeNode* editing_ = nullptr;
  TTreeNode* selected_ = nullptr;
  int topRow_ = 0;
  int indent_ = 19;
  bool showButtons_ = true;
  bool showRoot_ = true;
  TBorderStyle borderStyle_ = bsSingle;
};

// ---- list view ----------------------------------------------------------------------------------------------

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
QZ_ENUM_INFO(TViewStyle, "vsIcon", "vsSmallIcon", "vsList", "vsReport")
enum TIconArrangement { iaTop, iaLeft };
QZ_ENUM_INFO(TIconArrangement, "iaTop", "iaLeft")

class TListView;

class TListColumn : public TCollectionItem {
  QZ_CLASS(TListColumn, TCollectionItem)

 public:
  explicit TListColumn(TCollection* collection) : TCollectionItem(collection) {}
  void Assign(TPersistent* source) override;

  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

  static void Publish(TPublisher<TListColumn>& p);

 protected:
  AnsiString GetDisplayName() override { return caption_.empty() ? TCollectionItem::GetDisplayName() : caption_; }

 private:
  AnsiString caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
};

class TListColumns : public TOwnedCollection {
  QZ_CLASS(TListColumns, TOwnedCollection)

 public:
  explicit TListColumns(TListView* owner);
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TListView* view_;
};

class TListItems;

class TListItem : public TPersistent {
  QZ_CLASS(TListItem, TPersistent)

 public:
  explicit TListItem(TListItems* owner);
  ~TListItem() override;

  TListItems* Owner() const { return owner_; }
  int Index() const;
  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  TStrings* SubItems() const { return subItems_.get(); }
  void SetSubItems(TStrings* v) { subItems_->Assign(v); }
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Selected() const { return selected_; }
  void SetSelected(bool v);
  Pointer Data() const { return data_; }
  void SetData(Pointer v) { data_ = v; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int v);
  // Frees the item.
  void Delete();
  // Edits the caption in place, as TTreeNode::EditText does.
  bool EditCaption();

 private:
  friend class TListItems;
  friend class TListView;
  void Changed();
  void SubItemsChanged(TObject*) { Changed(); }
  TListItems* owner_;
  AnsiString caption_;
  TOwned<TStringList> subItems_;
  Pointer data_ = nullptr;
  int imageIndex_ = -1, stateIndex_ = -1;
  bool checked_ = false, selected_ = false;
};

class TListItems : public TPersistent {
  QZ_CLASS(TListItems, TPersistent)

 public:
  explicit TListItems(TListView* owner) : owner_(owner) {}
  ~TListItems() override;

  TListView* Owner() const { return owner_; }
  TListItem* Add();
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const;
  int IndexOf(const TListItem* item) const;

 private:
  friend class TListItem;
  void Changed();
  void Removed(TListItem* item);
  TListView* owner_;
  std::vector<TListItem*> items_;
  int updateCount_ = 0;
};

class TIconOptions : public TPersistent {
  QZ_CLASS(TIconOptions, TPersistent)

 public:
  explicit TIconOptions(TListView* owner) : owner_(owner) {}
  TPersistent* GetOwner() override;
  void Assign(TPersistent* source) override;

  TIconArrangement Arrangement() const { return arrangement_; }
  void SetArrangement(TIconArrangement v);
  bool AutoArrange() const { return autoArrange_; }
  void SetAutoArrange(bool v) { autoArrange_ = v; }
  bool WrapText() const { return wrapText_; }
  void SetWrapText(bool v) { wrapText_ = v; }

  static void Publish(TPublisher<TIconOptions>& p);

 private:
  TListView* owner_;
  TIconArrangement arrangement_ = iaTop;
  bool autoArrange_ = false;
  bool wrapText_ = true;
};

using TLVChangeEvent = TMethodEvent<void(TObject* Sender, TListItem* Item)>;

// Items with sub-items: in report style rows under a header of the columns, in the other styles their captions
// in cells (icon style in a grid of large cells, arranged in rows or, with iaLeft, in columns). Clicking selects
// (Ctrl adds with MultiSelect), a click on the check box of a row toggles Checked; Up and Down move.
class TListView : public TCustomControl {
  QZ_CLASS(TListView, TCustomControl)

 public:
  explicit TListView(TComponent* owner);
  ~TListView() override;

  TListColumns* Columns() const { return columns_.get(); }
  void SetColumns(TListColumns* v) { columns_->Assign(v); }
  TListItems* Items() const { return items_.get(); }
  TIconOptions* IconOptions() const { return iconOptions_.get(); }
  void SetIconOptions(TIconOptions* v) { iconOptions_->Assign(v); }
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle v);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  // The first selected item (nullptr for none); setting it selects only that item.
  TListItem* Selected() const;
  void SetSelected(TListItem* item);
  int ItemIndex() const;
  void SetItemIndex(int v);
  int SelCount() const;
  TRect ItemRect(int index);
  TListItem* GetItemAt(int x, int y);
  // The open in-place editor (nullptr when none is open).
  TViewTextEdit* Editor() const { return editor_ && editor_->Editing() ? editor_.get() : nullptr; }

  TLVChangeEvent OnChange;

  static void Publish(TPublisher<TListView>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

 private:
  friend class TListItem;
  friend class TListItems;
  void ItemChanged(TListItem* item);
  void ItemRemoved(TListItem* item);
  bool EditItem(TListItem* item);
  void SelectOnly(TListItem* item);
  int RowHeight();
  int HeaderHeight();
  SIZE CellSize();
  TRect CheckRect(int index);
  void DrawItem(TCanvas* c, int index);
  int Frame() const { return borderStyle_ == bsSingle ? 2 : 0; }
  TOwned<TListColumns> columns_;
  TOwned<TListItems> items_;
  TOwned<TIconOptions> iconOptions_;
  TOwned<TViewTextEdit> editor_;
  TListItem* editing_ = nullptr;
  TViewStyle viewStyle_ = vsIcon;
  bool checkboxes_ = false, multiSelect_ = false, showColumnHeaders_ = true;
  TBorderStyle borderStyle_ = bsSingle;
};

}  // namespace qz
