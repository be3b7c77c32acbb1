inherited TestDerivedForm: TTestDerivedForm
  Caption = 'Abgeleitet'
  ClientWidth = 320
  inherited Label1: TTestLabel
    Caption = 'Geerbt'
  end
  object Label2: TTestLabel
    Left = 20
    Top = 70
    Width = 80
    Height = 16
    Caption = 'Neu'
  end
end
