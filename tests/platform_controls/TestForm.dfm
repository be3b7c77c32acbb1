object TestMainForm: TTestMainForm
  Left = 100
  Top = 80
  BorderStyle = bsSingle
  Caption = 'Prüfung'
  ClientHeight = 200
  ClientWidth = 300
  Color = clWhite
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  KeyPreview = True
  OldCreateOrder = False
  Position = poDesigned
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TTestLabel
    Left = 20
    Top = 30
    Width = 120
    Height = 16
    Caption = 'Hallo '#196'rger'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -13
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    OnClick = Label1Click
  end
  object Panel1: TTestPanel
    Left = 0
    Top = 150
    Width = 300
    Height = 40
    Align = alBottom
    Color = clNavy
    TabOrder = 0
    object Box1: TKeyBox
      Left = 10
      Top = 8
      Width = 60
      Height = 24
      Color = clRed
      TabOrder = 0
      TabStop = True
    end
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 20
    OnTimer = Timer1Timer
  end
end
