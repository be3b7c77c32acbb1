inherited CalcBasisPipeClass: TCalcBasisPipeClass
  Caption = 'CalcBasisPipeClass'
  object FlatHint1: TFlatHint
    ColorBorder = 16744576
    ColorArrowBackground = 16744576
    ColorArrow = clWhite
    MaxHintWidth = 600
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
  end
  object mtCSVStreamFormat1: TmtCSVStreamFormat
    sfDef = []
    sfLocalFormat = [sfSaveLocalFormat, sfLoadLocalFormat]
  end
  object MapKM: TmtMemTable
    Active = True
    FieldDefs = <
      item
        Name = 'Ident'
        DataType = ftString
        Size = 200
      end
      item
        Name = 'ValueA'
        DataType = ftBlob
      end
      item
        Name = 'ValueB'
        DataType = ftString
        Size = 200
      end>
    DefaultFormat = mtCSVStreamFormat1
    object MapKMIdent: TStringField
      FieldName = 'Ident'
      Size = 200
    end
    object MapKMValueA: TBlobField
      FieldName = 'ValueA'
    end
    object MapKMValueB: TStringField
      FieldName = 'ValueB'
      Size = 200
    end
  end
end
