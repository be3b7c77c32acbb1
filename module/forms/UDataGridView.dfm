object DataGridView: TDataGridView
  Left = 0
  Top = 0
  BorderIcons = []
  BorderStyle = bsNone
  Caption = 'Vorschau'
  ClientHeight = 200
  ClientWidth = 400
  Position = poDesigned
  Visible = False
  OnCreate = FormCreate
  object DataGridOrder: TDataGrid
  end
end
