component-text 1
object MainForm: TMainForm
  Left = 80
  Top = 60
  Width = 960
  Height = 640
  Caption = 'Velmora Shop'
  Menu = MainMenu1
  MDIMenuList = WindowList
  OnCreate = FormCreate
  OnCloseQuery = FormCloseQuery
  OnClose = FormClose
  Variablist = <
    item
      Name = 'ShopName'
      Caption = 'Shop'
      GroupCaption = 'Shop'
      VarValue = 'Velmora corner shop'
    end
    item
      Name = 'VatRate'
      Caption = 'VAT, %'
      GroupCaption = 'Taxes'
      ValueType = 5
      VarValue = 20.0
    end
    item
      Name = 'Cashier'
      Caption = 'Cashier'
      GroupCaption = 'Shop'
      VarValue = 'Olena'
    end
    item
      Name = 'FiscalPort'
      Caption = 'Fiscal printer port (COM number)'
      GroupCaption = 'Shop'
      VarValue = 7
    end
    item
      Name = 'ScalesPort'
      Caption = 'Scale port (COM number)'
      GroupCaption = 'Shop'
      VarValue = 8
    end
    item
      Name = 'TerminalPort'
      Caption = 'Card terminal port (COM number)'
      GroupCaption = 'Shop'
      VarValue = 6
    end>
  object ActionList1: TActionList
    object actGoods: TAction
      Caption = 'Goods'
      Hint = 'Open the goods and the receipt'
      OnExecute = actGoodsExecute
    end
    object actGoodsBook: TAction
      Caption = 'Goods book'
      Hint = 'The goods in groups, from the shop''s database'
      OnExecute = actGoodsBookExecute
    end
    object actReceipts: TAction
      Caption = 'Receipts'
      Hint = 'The receipts of a period, from the shop''s database'
      OnExecute = actReceiptsExecute
    end
    object actReceipt: TAction
      Caption = 'New receipt'
      Hint = 'Start a new receipt (the open one is paid in cash or cancelled first, as you choose)'
      OnExecute = actReceiptExecute
    end
    object actReport: TAction
      Caption = 'Report'
      Hint = 'Preview the report (the goods book''s list under the report''s name)'
      OnExecute = actReportExecute
    end
    object actReportFolder: TAction
      Caption = 'Report folder...'
      Hint = 'Choose a report from the reports folder, make folders, rename and delete'
      OnExecute = actReportFolderExecute
    end
    object actAbout: TAction
      Caption = 'About'
      OnExecute = StdAboutExecute
    end
    object actExit: TAction
      Caption = 'Exit'
      OnExecute = actExitExecute
    end
  end
  object MainMenu1: TMainMenu
    object mnuFile: TMenuItem
      Caption = '&File'
      object mnuGoods: TMenuItem
        Action = actGoods
      end
      object mnuGoodsBook: TMenuItem
        Action = actGoodsBook
      end
      object mnuReceipts: TMenuItem
        Action = actReceipts
      end
      object mnuReceipt: TMenuItem
        Action = actReceipt
      end
      object mnuLine: TMenuItem
        Caption = '-'
      end
      object mnuExit: TMenuItem
        Action = actExit
        OnClick = mnuExitClick
      end
    end
    object mnuWindow: TMenuItem
      Caption = '&Window'
    end
    object mnuHelp: TMenuItem
      Caption = '&Help'
      object mnuAbout: TMenuItem
        Action = actAbout
      end
    end
  end
  object ToolBar1: TToolBar
    ShowCaptions = True
    object btnGoods: TToolButton
      Action = actGoods
    end
    object btnGoodsBook: TToolButton
      Action = actGoodsBook
    end
    object btnReceipts: TToolButton
      Action = actReceipts
    end
    object btnReceipt: TToolButton
      Action = actReceipt
    end
    object btnAbout: TToolButton
      Action = actAbout
    end
    object btnExit: TToolButton
      Action = actExit
    end
  end
  object ReportsDock: TdxBarDockControl
    Align = alTop
    Height = 26
  end
  object ReportsBarManager: TdxBarManager
    Bars = <
      item
        Caption = 'Reports'
        DockControl = ReportsDock
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = ReportsMenu
          end
          item
            Item = ReportFolderButton
          end>
      end>
  end
  object ReportsMenu: TdxBarSubItem
    Caption = 'Reports'
    Hint = 'The reports of the shop''s reports folder'
  end
  object ReportFolderButton: TdxBarButton
    Action = actReportFolder
    PaintStyle = psCaption
  end
  object WindowBar: TToolBar
    ShowCaptions = True
  end
  object StatusBar1: TStatusBar
    Panels = <
      item
        Width = 260
      end
      item
        Width = 260
      end
      item
        Width = 120
      end
      item
        Width = 600
      end>
  end
  object Clock: TTimer
    OnTimer = ClockTimer
  end
  object WindowList: TdxBarListItem
    Caption = 'Windows'
    MenuItem = mnuWindow
  end
end
