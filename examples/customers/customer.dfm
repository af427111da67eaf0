component-text 1
object Customer: TKXForm
  Caption = 'Customer'
  Width = 320
  Height = 170
  BorderStyle = bsDialog
  Position = poMainFormCenter
  object NameLabel: TLabel
    Left = 8
    Top = 12
    Caption = 'Name'
  end
  object NameEdit: TcxDBTextEdit
    Left = 80
    Top = 8
    Width = 220
    DataBinding.DataSource = Data.CustomersSrc
    DataBinding.DataField = 'NAME'
  end
  object DebtLabel: TLabel
    Left = 8
    Top = 44
    Caption = 'Debt'
  end
  object DebtEdit: TcxDBTextEdit
    Left = 80
    Top = 40
    Width = 100
    DataBinding.DataSource = Data.CustomersSrc
    DataBinding.DataField = 'DEBT'
  end
  object OkButton: TButton
    Left = 144
    Top = 96
    Width = 75
    Caption = 'OK'
    Default = True
    OnClick = OkClick
  end
  object CancelButton: TButton
    Left = 225
    Top = 96
    Width = 75
    Caption = 'Cancel'
    Cancel = True
    ModalResult = 2
  end
end
