// Pictures inside markup: THTMLPicture keeps a picture's file bytes and shows them (one frame of a GIF),
// the picture cache holds pictures by address, the picture container holds them by name.
#pragma once

#include "platform/classes/Collections.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Metafile.h"
#include "platform/gui/OlePicture.h"

#include <memory>
#include <vector>

namespace qz {

using TDownLoadProgressEvent = TMethodEvent<void(TObject* sender, Cardinal size, Cardinal totalSize)>;
using TDownLoadCancelEvent = TMethodEvent<void(TObject* sender, bool& cancel)>;
using TDownLoadErrorEvent = TMethodEvent<void(TObject* sender, const AnsiString& error)>;

// Decodes BMP, GIF, JPEG and icons through the platform's picture decoder, placeable and enhanced
// metafiles through TMetafile (at most kMaxMetafileSide pixels a side at 96 dots per inch).
class THTMLPicture : public TGraphic {
  QZ_CLASS(THTMLPicture, TGraphic)

 public:
  static constexpr int kMaxMetafileSide = 4096;

  void Assign(TPersistent* source) override;
  bool Empty() const override { return empty_; }
  // The decoded size in pixels at 96 dots per inch; 0 when nothing is decoded.
  int Width() const override;
  int Height() const override;
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  // Stretched into the rectangle, or at its top left in the canvas's resolution.
  void Draw(TCanvas* canvas, const TRect& rect) override;
  PixelBuffer ToPixels() override;

  // A file that is not a regular file, or that fails to decode, leaves the picture empty. A name that
  // does not exist as given is looked up one folder at a time ignoring letter case (markup may upper-case
  // it); a part that matches several names, or none, leaves the picture empty.
  void LoadFromFile(std::string_view fileName);
  void LoadFromStream(TStream* stream) override;
  // The raw bytes as loaded.
  void SaveToStream(TStream* stream) override;
  // The program's resource of that name; nothing when there is none.
  void LoadFromResourceName(std::string_view name);
  // "RES://name" and "FILE://path" load at once (any letter case); other addresses stay empty.
  void LoadFromURL(const AnsiString& url);

  const TBytes& Data() const { return data_; }
  bool IsGIF() const;
  // GIF frames, counted once; -1 for other data.
  int FrameCount();
  int Frame() const { return frame_; }
  // Decodes again to show the frame (from 1).
  void SetFrame(int frame);
  // The GIF's logical screen, else the picture's size; 0 when nothing is decoded.
  int FrameWidth() const;
  int FrameHeight() const;
  int FrameXPos() const { return frameX_; }
  int FrameYPos() const { return frameY_; }

  bool Stretch = false;
  AnsiString URL;
  AnsiString DownloadURL;
  bool Asynch = true;
  bool Downloading = false;
  TNotifyEvent OnFrameChange;
  // Published for stored forms; nothing downloads, so nothing raises them.
  TDownLoadProgressEvent OnDownLoadProgress;
  TDownLoadCancelEvent OnDownLoadCancel;
  TNotifyEvent OnDownLoadComplete;
  TDownLoadErrorEvent OnDownLoadError;

  // Stored forms keep the raw bytes as "Data".
  void DefineProperties(TFiler* filer) override;
  static void Publish(TPublisher<THTMLPicture>& p);

 private:
  void LoadBytes(TBytes bytes);
  void Release();
  void Decode();
  void DecodeMetafile();
  // The decoded size in HIMETRIC (0.01 mm); 0 when nothing is decoded.
  int HimetricWidth() const;
  int HimetricHeight() const;
  TBytes data_;
  std::unique_ptr<IPicture> picture_;
  std::unique_ptr<TMetafile> metafile_;
  bool empty_ = true;
  int frame_ = 1;
  int frameCount_ = -1;
  int frameX_ = 0, frameY_ = 0, frameW_ = 0, frameH_ = 0;
  int screenW_ = 0, screenH_ = 0;
};

// The offsets of the GIF frames in the bytes: a graphic control extension directly followed by an image
// descriptor whose position and size lie inside the bytes.
std::vector<std::size_t> GifFrameOffsets(const TBytes& data);

// Pictures by address; the owner frees them with ClearPictures.
class THTMLPictureCache {
 public:
  // The first picture with exactly this URL (letter case counts), or nullptr.
  THTMLPicture* FindPicture(const AnsiString& url) const;
  THTMLPicture* AddPicture();
  void ClearPictures() { items_.clear(); }
  THTMLPicture* Items(int index) const { return items_.at(index).get(); }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::unique_ptr<THTMLPicture>> items_;
};

class TPictureItem : public TCollectionItem {
  QZ_CLASS(TPictureItem, TCollectionItem)

 public:
  explicit TPictureItem(TCollection* collection);
  // Copies name, tag and picture.
  void Assign(TPersistent* source) override;
  THTMLPicture* Picture() const { return picture_.get(); }
  void SetPicture(THTMLPicture* picture) { picture_->Assign(picture); }
  AnsiString Name;
  Integer Tag = 0;

  static void Publish(TPublisher<TPictureItem>& p);

 private:
  TOwned<THTMLPicture> picture_{new THTMLPicture};
};

class TPictureCollection : public TOwnedCollection {
  QZ_CLASS(TPictureCollection, TOwnedCollection)

 public:
  explicit TPictureCollection(TPersistent* owner) : TOwnedCollection(owner, TPictureItem::StaticClass()) {}
  TPictureItem* Items(int index) const { return static_cast<TPictureItem*>(TCollection::Items(index)); }
  TPictureItem* Add() { return static_cast<TPictureItem*>(TCollection::Add()); }
};

// Named pictures for markup.
class TPictureContainer : public TComponent {
  QZ_CLASS(TPictureContainer, TComponent)

 public:
  using TComponent::TComponent;
  TPictureCollection* Items() const { return items_.get(); }
  void SetItems(TPictureCollection* items) { items_->Assign(items); }
  // The picture of the first item with this name, any letter case; nullptr when there is none.
  THTMLPicture* FindPicture(const AnsiString& name) const;

  static void Publish(TPublisher<TPictureContainer>& p);

 private:
  TOwned<TPictureCollection> items_{new TPictureCollection(this)};
};

}  // namespace qz
