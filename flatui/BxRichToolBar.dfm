object BxRichToolBar: TBxRichToolBar
  Width = 443
  Height = 26
  ButtonHeight = 21
  Color = clSilver
  EdgeInner = esNone
  EdgeOuter = esNone
  Flat = True
  Transparent = True
  Font.Charset = ANSI_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  ParentColor = False
  ParentFont = False
  ParentShowHint = False
  ShowHint = True
  OnCreate = BxRichToolBarCreate
  object scut: TFlatSpeedButton
    Left = 0
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Ausschneiden'
    AllowAllUp = True
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = scutClick
  end
  object scopy: TFlatSpeedButton
    Left = 25
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Kopieren'
    AllowAllUp = True
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = scopyClick
  end
  object spaste: TFlatSpeedButton
    Left = 50
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Einfügen'
    AllowAllUp = True
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = spasteClick
  end
  object sbold: TFlatSpeedButton
    Left = 75
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Text fett'
    AllowAllUp = True
    GroupIndex = 4
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = sboldClick
  end
  object sitalic: TFlatSpeedButton
    Left = 100
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Text kursiv'
    AllowAllUp = True
    GroupIndex = 5
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = sitalicClick
  end
  object sunderline: TFlatSpeedButton
    Left = 125
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Text unterstrichen'
    AllowAllUp = True
    GroupIndex = 6
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = sunderlineClick
  end
  object sl: TFlatSpeedButton
    Left = 150
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Linksbündig ausrichten'
    AllowAllUp = True
    GroupIndex = 20
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = slClick
  end
  object sc: TFlatSpeedButton
    Left = 175
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Zentriert ausrichten'
    AllowAllUp = True
    GroupIndex = 20
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = scClick
  end
  object sr: TFlatSpeedButton
    Left = 200
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Rechts ausrichten'
    AllowAllUp = True
    GroupIndex = 20
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = srClick
  end
  object sBullet: TFlatSpeedButton
    Left = 225
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Einfache Tabelle oder Bild einfügen'
    AllowAllUp = True
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = sBulletClick
  end
  object sundo: TFlatSpeedButton
    Left = 250
    Top = 0
    Width = 25
    Height = 21
    Hint = 'Rückgängig'
    Color = clBtnFace
    ColorBorder = clBtnFace
    ParentColor = False
    OnClick = sundoClick
  end
  object FontColorButton: TFlatColorComboBox
    Left = 275
    Top = 0
    Width = 68
    Height = 21
    Hint = 'Textfarbe'
    TabStop = False
    Color = clWindow
    ColorArrowBackground = clBtnFace
    ColorBorder = clBtnFace
    ExtColorHighlight = 30
    BoxWidth = 12
    ShowNames = True
    Value = clBlack
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentFont = False
    TabOrder = 0
    Constraints.MinHeight = 21
    DropDownWidth = 100
    OnClick = FontColorButtonClick
    OnEnter = ComboEnter
    OnExit = ComboExit
  end
  object FontName: TFlatFontComboBox
    Left = 343
    Top = 0
    Width = 95
    Height = 21
    TabStop = False
    Style = csOwnerDrawVariable
    Color = clWindow
    ColorArrowBackground = clBtnFace
    ColorBorder = clBtnFace
    DropDownCount = 20
    ItemHeight = 13
    Sorted = True
    TabOrder = 2
    DropDownWidth = 300
    ShowStyle = ssFontNameAndSample
    OnChange = FontNameChange
    OnEnter = ComboEnter
    OnExit = ComboExit
  end
  object FontSizes: TFlatComboBox
    Left = 438
    Top = 0
    Width = 40
    Height = 21
    TabStop = False
    Color = clWindow
    ColorArrowBackground = clBtnFace
    ColorBorder = clBtnFace
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -9
    Font.Name = 'Arial'
    Font.Style = []
    ItemHeight = 12
    Items.Strings = (
      '5'
      '8'
      '10'
      '11'
      '12'
      '14'
      '16'
      '18'
      '20'
      '22'
      '24'
      '36'
      '72')
    ParentFont = False
    TabOrder = 1
    Constraints.MinHeight = 21
    OnChange = FontSizesChange
    OnEnter = ComboEnter
    OnExit = ComboExit
  end
end
