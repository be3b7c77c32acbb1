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
end
