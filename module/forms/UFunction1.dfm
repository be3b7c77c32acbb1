inherited FFunction1: TFFunction1
  BorderIcons = [biSystemMenu, biMaximize]
  Caption = '§ 35a'
  ClientHeight = 394
  ClientWidth = 582
  Font.Height = -12
  KeyPreview = True
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
  OnResize = FormResize
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 582
    Height = 354
    ActivePage = TabSheet1
    Align = alClient
    TabOrder = 0
    OnChange = PageControl1Change
    object TabSheet1: TTabSheet
      Caption = 'Kalkulation'
      object MarkupLabel1: TMarkupLabel
        Left = 0
        Top = 0
        Width = 574
        Height = 44
        Align = alTop
        HTMLText = '<B><FONT size="10">Diese Funktion erstellt den gesetzlichen Hinweis entsprechend § 35a</b><br>Sie müssen diese Liste im Allgemeinen nur einmal ausfüllen, sämtliche Angaben werden automatisch wieder hergestellt.'
      end
      object ADV: TExtStringGrid
        Left = 0
        Top = 44
        Width = 574
        Height = 218
        Align = alClient
        ColCount = 4
        DefaultRowHeight = 22
        FixedCols = 0
        RowCount = 5
        Font.Height = -12
        Font.Name = 'Tahoma'
        Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goColSizing, goEditing]
        ParentFont = False
        TabOrder = 0
        GridLineColor = clSilver
        ActiveCellShow = True
        ActiveCellFont.Color = clBlue
        ActiveCellFont.Height = -11
        ActiveCellFont.Name = 'Tahoma'
        ActiveCellFont.Style = [fsBold]
        ActiveCellColor = clGray
        Bands.Active = True
        Bands.PrimaryColor = clInfoBk
        Bands.SecondaryColor = clWindow
        CellNode.ShowTree = False
        ControlLook.CheckSize = 15
        ControlLook.ControlStyle = csWinXP
        EnableHTML = True
        FixedRowHeight = 20
        FixedFont.Height = -11
        FixedFont.Name = 'Tahoma'
        FixedFont.Style = [fsBold]
        FloatFormat = '%.2f'
        Look = glXP
        Navigation.AdvanceOnEnter = True
        Navigation.AutoComboDropSize = True
        MouseActions.DirectEdit = True
        ScrollProportional = True
        SelectionColor = clHighlight
        SelectionTextColor = clHighlightText
        WordWrap = False
        ColumnHeaders.Strings = (
          '<B>Artikel</B>'
          '<B>Preis</B>'
          '<B>Prozent</B>'
          '<B>§ 35a</B> Anhaken')
        OnCanEditCell = ADVCanEditCell
        OnCellValidate = ADVCellValidate
        OnCheckBoxClick = ADVCheckBoxClick
        OnEditingDone = ADVEditingDone
        ColWidths = (
          292
          76
          111
          64)
      end
      object Panel2: TPanel
        Left = 0
        Top = 262
        Width = 574
        Height = 64
        Align = alBottom
        BevelOuter = bvNone
        TabOrder = 1
        object MarkupLabel2: TMarkupLabel
          Left = 0
          Top = 0
          Width = 440
          Height = 64
          Align = alClient
          Alignment = taRightJustify
          HTMLText = '<P align="right"><B>Summe:</B><BR>Optional dürfen Sie auch einfach <B>direkt den gewünschten Wert </B>eingegeben.</P>'
        end
        object Panel5: TPanel
          Left = 440
          Top = 0
          Width = 134
          Height = 64
          Align = alRight
          BevelOuter = bvNone
          TabOrder = 0
          object SummeFloat: TI_CFloatEdit
            Left = 8
            Top = 8
            Width = 118
            Height = 21
            Alignment = taRightJustify
            DrawStyle = fsFlat
            Masked = False
            LimitCheck = False
            ButtonExist = False
            DataType.Kind = deCurrency
            DataType.Precision = 20
            DataType.Digits = 2
            TabOrder = 0
            Text = '0,00'
          end
        end
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Einstellungen'
      ImageIndex = 1
      object BxRichToolBar1: TBxRichToolBar
        Left = 0
        Top = 0
        Width = 374
        Height = 26
        Align = alTop
        RichEditor = PH
      end
      object PH: TRichEdit
        Left = 0
        Top = 26
        Width = 374
        Height = 300
        Align = alClient
        Font.Height = -13
        Font.Name = 'Tahoma'
        ParentFont = False
        ScrollBars = ssBoth
        TabOrder = 0
      end
      object Panel3: TPanel
        Left = 374
        Top = 0
        Width = 200
        Height = 326
        Align = alRight
        BevelOuter = bvNone
        TabOrder = 1
        object MarkupLabel4: TMarkupLabel
          Left = 0
          Top = 0
          Width = 200
          Height = 90
          Align = alTop
          HTMLText = 'Text unter Artikeltabelle:<BR><BR>Die verfügbaren <B>Platzhalter </B>werden durch die <B>tatsächlichen Werte</B> ersetzt.<BR>Formatieren, ergänzen Sie den Text nach Ihren Wünschen.'
        end
        object LB: TListBox
          Left = 0
          Top = 90
          Width = 200
          Height = 236
          Align = alClient
          ItemHeight = 21
          Style = lbOwnerDrawFixed
          TabOrder = 0
          OnMouseDown = LBMouseDown
        end
      end
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 354
    Width = 582
    Height = 40
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    object FlatSpeedButton1: TFlatSpeedButton
      Left = 8
      Top = 8
      Width = 130
      Height = 25
      Caption = 'Merkliste löschen'
      OnClick = FlatSpeedButton1Click
    end
    object Panel4: TPanel
      Left = 322
      Top = 0
      Width = 260
      Height = 40
      Align = alRight
      BevelOuter = bvNone
      TabOrder = 1
      object fca_abort: TFlatButton
        Left = 8
        Top = 8
        Width = 115
        Height = 25
        Caption = '&Abbrechen'
        TabOrder = 0
        OnClick = fca_abortClick
      end
      object fca: TFlatButton
        Left = 131
        Top = 8
        Width = 121
        Height = 25
        Caption = '&Übernehmen'
        Layout = blGlyphLeft
        Margin = 30
        Spacing = 9
        TabOrder = 1
        VKKey = 'F3'
        OnClick = fcaClick
        OnMouseDown = fcaMouseDown
      end
    end
  end
end
