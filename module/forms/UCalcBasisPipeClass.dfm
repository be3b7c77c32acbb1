inherited CalcBasisPipeClass: TCalcBasisPipeClass
  Caption = 'CalcBasisPipeClass'
  object FlatHint1: TFlatHint
    ArrowBackgroundColor = 16744576
    BorderColor = 16744576
    ArrowColor = clWhite
    MaxHintWidth = 600
  end
end
