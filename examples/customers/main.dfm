component-text 1
object Main: TMainForm
  Caption = 'Customers'
  Width = 520
  Height = 360
  OnCreate = FormCreate
  object Grid: TcxGrid
    Align = alClient
    object GridView: TcxGridDBTableView
      DataController.DataSource = Data.CustomersSrc
      OnDblClick = EditCustomer
      object GridViewNAME: TcxGridDBColumn
        Caption = 'Name'
        DataBinding.FieldName = 'NAME'
        Width = 200
      end
      object GridViewCITY: TcxGridDBColumn
        Caption = 'City'
        DataBinding.FieldName = 'CITY'
      end
      object GridViewDEBT: TcxGridDBColumn
        Caption = 'Debt'
        DataBinding.FieldName = 'DEBT'
      end
    end
    object GridLevel: TcxGridLevel
      GridView = GridView
    end
  end
  object Bottom: TPanel
    Align = alBottom
    Height = 33
    object EditButton: TButton
      Left = 8
      Top = 4
      Width = 90
      Caption = 'Edit...'
      OnClick = EditCustomer
    end
    object TotalLabel: TLabel
      Left = 120
      Top = 9
    end
  end
end
