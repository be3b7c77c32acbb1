object ManySalutationsFrm: TManySalutationsFrm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = 'Auswahl'
  ClientHeight = 215
  ClientWidth = 240
  Constraints.MaxHeight = 600
  Constraints.MinHeight = 150
  KeyPreview = True
  Position = poDesigned
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  OnShow = FormShow
  object LB: TListBox
    Left = 0
    Top = 0
    Width = 240
    Height = 180
    Align = alClient
    Font.Height = -12
    Font.Name = 'Tahoma'
    ItemHeight = 16
    Style = lbOwnerDrawFixed
    TabOrder = 0
    OnDblClick = Accept
  end
  object Panel1: TPanel
    Left = 0
    Top = 180
    Width = 240
    Height = 35
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    object Panel2: TPanel
      Left = 140
      Top = 0
      Width = 100
      Height = 35
      Align = alRight
      BevelOuter = bvNone
      TabOrder = 0
      object fclose: TFlatButton
        Left = 8
        Top = 5
        Width = 85
        Height = 25
        Caption = 'Einfügen'
        ModalResult = 1
        OnClick = Accept
      end
    end
  end
end
