component-text 1
object frmGoods: TKXForm
  Width = 640
  Height = 440
  FormStyle = fsMDIChild
  OnCreate = FormCreate
  OnClose = FormClose
  MDIParams.MDIWindowsBarIndex = 1
  MDIParams.MDIMenuList = MainForm.WindowList
  MDIParams.MDIMenuCaption = 'Goods and receipt'
  MDIParams.MDIButtonCaption = 'Goods'
  object lblGoods: TLabel
    Left = 12
    Top = 10
    Caption = 'Articles'
  end
  object GoodsList: TListBox
    Left = 12
    Top = 30
    Width = 220
    Height = 250
  end
  object lblQty: TLabel
    Left = 12
    Top = 294
    Caption = 'Quantity'
  end
  object Qty: TSpinEdit
    Left = 80
    Top = 290
    Width = 60
    MaxValue = 99
    MinValue = 1
    Value = 1
  end
  object btnAdd: TButton
    Left = 150
    Top = 288
    Width = 82
    Caption = 'Add'
    Default = True
    OnClick = btnAddClick
  end
  object btnWeigh: TButton
    Left = 12
    Top = 322
    Width = 220
    Caption = 'Weigh on the scale'
    OnClick = btnWeighClick
  end
  object Receipt: TListView
    Left = 248
    Top = 30
    Width = 370
    Height = 250
    ViewStyle = vsReport
    RowSelect = True
    Columns = <
      item
        Caption = 'Article'
        Width = 140
      end
      item
        Caption = 'Qty'
        Width = 70
      end
      item
        Caption = 'Price'
        Width = 60
      end
      item
        Caption = 'Sum'
        Width = 80
      end>
  end
  object TotalLabel: TLabel
    Left = 248
    Top = 292
    Caption = 'Total: 0.00'
    Font.Size = 14
    Font.Style = [fsBold]
    ParentFont = False
  end
  object btnCash: TButton
    Left = 408
    Top = 288
    Width = 100
    Caption = 'Pay in cash'
    OnClick = btnCashClick
  end
  object btnCancel: TButton
    Left = 518
    Top = 288
    Width = 100
    Caption = 'Cancel receipt'
    OnClick = btnCancelClick
  end
  object PaymentLabel: TLabel
    Left = 248
    Top = 324
    Width = 370
    Height = 64
    AutoSize = False
    WordWrap = True
    Font.Color = clMaroon
    Font.Style = [fsBold]
    ParentFont = False
  end
end
