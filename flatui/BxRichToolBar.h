// The formatting tool bar of a rich edit control: clipboard, bold, italic, underline, alignment, undo,
// text colour, font name and size. It mirrors the selection's formatting and applies what the user picks.
#pragma once

#include "flatui/FlatComboBoxes.h"
#include "flatui/FlatSpeedButton.h"
#include "flatui/ToolBarBox.h"
#include "platform/controls/RichEdit.h"

namespace qz {

class TBxRichToolBar final : public TToolBarBox {
  QZ_CLASS(TBxRichToolBar, TToolBarBox)

 public:
  explicit TBxRichToolBar(TComponent* owner);
  // Lets go of the editor's selection-change event.
  ~TBxRichToolBar() override;

  TCustomRichEdit* RichEditor() const { return richEditor_; }
  void SetRichEditor(TCustomRichEdit* editor);

  // The children of the stored form.
  TFlatSpeedButton *scut = nullptr, *scopy = nullptr, *spaste = nullptr, *sbold = nullptr, *sitalic = nullptr,
                   *sunderline = nullptr, *sl = nullptr, *sc = nullptr, *sr = nullptr, *sBullet = nullptr,
                   *sundo = nullptr;
  TFlatColorComboBox* FontColorButton = nullptr;
  TFlatFontComboBox* FontName = nullptr;
  TFlatComboBox* FontSizes = nullptr;

  // The size FontSizes applies for its text: 8 when it is no number, clamped into 5..72.
  static int FontSizeOf(const AnsiString& text);

  static void Publish(TPublisher<TBxRichToolBar>& p);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // The editor's selection is protected text, or the editor is read-only.
  bool Locked() const;
  bool Ready() const { return richEditor_ && !updating_ && !Locked(); }
  void EnableControls(bool enabled);
  void MirrorSelection(TObject* sender = nullptr);
  void ToggleStyle(TFontStyle style, TFlatSpeedButton* button);
  void Align(TAlignment alignment);
  void KeepSelectionVisible(bool visible);

  // Handlers of the stored form.
  void BxRichToolBarCreate(TObject* Sender);
  void scutClick(TObject* Sender);
  void scopyClick(TObject* Sender);
  void spasteClick(TObject* Sender);
  void sboldClick(TObject* Sender);
  void sitalicClick(TObject* Sender);
  void sunderlineClick(TObject* Sender);
  void slClick(TObject* Sender);
  void scClick(TObject* Sender);
  void srClick(TObject* Sender);
  void sBulletClick(TObject* Sender);
  void sundoClick(TObject* Sender);
  void FontColorButtonClick(TObject* Sender);
  void FontNameChange(TObject* Sender);
  void FontSizesChange(TObject* Sender);
  void ComboEnter(TObject* Sender);
  void ComboExit(TObject* Sender);

  TCustomRichEdit* richEditor_ = nullptr;
  bool updating_ = false;
  int lastFontSize_ = 0;
};

}  // namespace qz
