component-text 1
object Receipt: TfrmInvoice
  Width = 900
  Height = 600
  Caption = 'Receipt'
  FormStyle = fsMDIChild
  MDIParams.MDIWindowsBarIndex = 1
  MDIParams.MDIMenuList = MainForm.WindowList
  MDIParams.MDIMenuCaption = 'Receipt'
  MDIParams.MDIButtonCaption = 'Receipt'
  InvoiceParams.SaveAction = DocSave
  InvoiceParams.CancelAction = DocCancel
  object InvoiceCaption: TPanel
    Align = alTop
    Height = 34
    BevelOuter = bvNone
    Color = 16777215
    object TitleImage: TImage
      Left = 6
      Top = 5
      Width = 24
      Height = 24
      Center = True
    end
    object TitleCaption: TLabel
      Left = 38
      Top = 8
      Caption = 'Документ'
      Font.Style = [fsBold]
      ParentFont = False
    end
    object DocStatusPanel: TPanel
      Align = alRight
      Visible = False
      Width = 180
      BevelOuter = bvNone
      Color = 16777215
      object DocStatus: TcxDBComboBox
        Left = 8
        Top = 6
        Width = 164
        DataBinding.DataSource = DSDocTitle
        Properties.DropDownListStyle = lsFixedList
      end
    end
  end
  object dxBarDockControl1: TdxBarDockControl
    Align = alTop
    Height = 26
  end
  object PanelTop: TPanel
    Align = alTop
    Height = 170
    BevelOuter = bvNone
    object InvoicePages: TcxPageControl
      Align = alClient
      object cxTabSheet1: TcxTabSheet
        Caption = 'Receipt'
        object TitleLayoutControl: TdxLayoutControl
          Align = alClient
          object EditNum: TcxDBTextEdit
            DataBinding.DataSource = DSDocTitle
            DataBinding.DataField = 'NUM'
          end
          object EditDate: TcxDBDateEdit
            DataBinding.DataSource = DSDocTitle
            DataBinding.DataField = 'DOCDATE'
          end
          object EditCustomer: TcxDBTextEdit
            DataBinding.DataSource = DSDocTitle
            DataBinding.DataField = 'CUSTOMER'
          end
          object dxLayoutGroup1: TdxLayoutGroup
            ShowCaption = False
            object dxLayoutItemNum: TdxLayoutItem
              Caption = 'Number'
              Control = EditNum
            end
            object dxLayoutItemDate: TdxLayoutItem
              Caption = 'Date'
              Control = EditDate
            end
            object dxLayoutItemCustomer: TdxLayoutItem
              Caption = 'Customer'
              Control = EditCustomer
            end
          end
        end
      end
      object cxTabSheet2: TcxTabSheet
        Caption = 'Notes'
      end
    end
  end
  object cxSplitter2: TcxSplitter
    AlignSplitter = salTop
    Height = 5
    Control = PanelTop
  end
  object dxBarDockControl2: TdxBarDockControl
    Align = alTop
    Height = 26
  end
  object PagesWithDetails: TcxPageControl
    Align = alRight
    Width = 220
    Visible = False
  end
  object cxSplitter1: TcxSplitter
    Align = alRight
    Width = 5
    Control = PagesWithDetails
    Visible = False
  end
  object cxGrid1: TcxGrid
    Align = alClient
    PopupMenu = PopupMenu1
    object GridInside: TcxGridDBBandedTableView
      DataController.DataSource = DSDocInside
      OptionsView.GroupByBox = False
      OptionsView.BandHeaders = False
      OptionsView.Footer = True
      OptionsData.Appending = True
      OptionsData.Inserting = True
      DataController.Summary.FooterSummaryItems = <
        item
          Kind = skCount
          Column = GridInsideIDGOODS
          Format = '0 lines'
        end
        item
          Kind = skSum
          Column = GridInsideAMOUNT
          Format = '0.00'
        end>
      object GridInsideIDGOODS: TcxGridDBBandedColumn
        Caption = 'Article'
        Width = 260
        DataBinding.FieldName = 'IDGOODS'
        PropertiesClassName = 'TcxLookupComboBoxProperties'
        Properties.ListSource = DSGoods
        Properties.KeyFieldNames = 'ID'
        Properties.ListFieldNames = 'NAME'
      end
      object GridInsideQTY: TcxGridDBBandedColumn
        Caption = 'Quantity'
        Width = 90
        DataBinding.FieldName = 'QTY'
        PropertiesClassName = 'TcxSpinEditProperties'
      end
      object GridInsidePRICE: TcxGridDBBandedColumn
        Caption = 'Price'
        Width = 90
        DataBinding.FieldName = 'PRICE'
        PropertiesClassName = 'TcxCurrencyEditProperties'
      end
      object GridInsideAMOUNT: TcxGridDBBandedColumn
        Caption = 'Amount'
        Width = 100
        DataBinding.FieldName = 'AMOUNT'
        PropertiesClassName = 'TcxCurrencyEditProperties'
        Options.Editing = False
      end
    end
  end
  object ShopDB: TpFIBDatabase
    ConnectParams.UserName = 'SYSDBA'
    DefaultTransaction = pFIBTransaction1
    DefaultUpdateTransaction = pFIBTransaction2
  end
  object pFIBTransaction1: TpFIBTransaction
    DefaultDatabase = ShopDB
    TRParams = (
      'read'
      'read_committed'
      'rec_version'
      'nowait')
    Timeout = 600000
  end
  object pFIBTransaction2: TpFIBTransaction
    DefaultDatabase = ShopDB
    TRParams = (
      'write'
      'read_committed'
      'rec_version'
      'nowait')
    Timeout = 600000
  end
  object InvoiceContainer: TDataSetsContainer
  end
  object DocTitle: TpFIBDataSet
    Database = ShopDB
    SelectSQL = (
      'SELECT ID, DOCDATE, NUM, CUSTOMER, TOTAL FROM RECEIPTS WHERE ID = :DOCID')
    AutoUpdateOptions.UpdateTableName = 'RECEIPTS'
    AutoUpdateOptions.KeyFields = 'ID'
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = InvoiceContainer
  end
  object DSDocTitle: TDataSource
    DataSet = DocTitle
  end
  object DocInside: TpFIBDataSet
    Database = ShopDB
    SelectSQL = (
      'SELECT ID, IDRECEIPT, IDGOODS, QTY, PRICE, QTY * PRICE AS AMOUNT FROM RECEIPT_LINES'
      ' WHERE IDRECEIPT = :ID ORDER BY ID')
    AutoUpdateOptions.UpdateTableName = 'RECEIPT_LINES'
    AutoUpdateOptions.KeyFields = 'ID'
    AutoUpdateOptions.GeneratorName = 'GEN_LINES'
    AutoUpdateOptions.WhenGetGenID = 0
    OnNewRecord = DocInsideNewRecord
    BeforePost = DocInsideBeforePost
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    DataSource = DSDocTitle
    Container = InvoiceContainer
  end
  object DSDocInside: TDataSource
    DataSet = DocInside
  end
  object Goods: TpFIBDataSet
    Database = ShopDB
    SelectSQL = (
      'SELECT ID, NAME, PRICE FROM GOODS ORDER BY NAME')
    Transaction = pFIBTransaction1
  end
  object DSGoods: TDataSource
    DataSet = Goods
  end
  object ToolsImages: TImageList
  end
  object ActionList1: TActionList
    Images = ToolsImages
    object DocAppend: TFIBDataSetAppend
      Caption = 'Добавить'
      ImageIndex = 4
      DataSource = DSDocInside
      GridView = GridInside
    end
    object DocEdit: TFIBDataSetEdit
      Caption = 'Изменить'
      ImageIndex = 5
      DataSource = DSDocInside
      GridView = GridInside
    end
    object DocDelete: TFIBDataSetDelete
      Caption = 'Удалить'
      ImageIndex = 6
      DataSource = DSDocInside
      GridView = GridInside
    end
    object DocSave: TFIBMasterDetailApply
      Caption = 'Сохранить'
      OnExecute = DocSaveExecute
      Master = DSDocTitle
      Detail = DSDocInside
    end
    object DocCancel: TFIBMasterDetailCancel
      Caption = 'Отменить'
      OnExecute = DocCancelExecute
      Master = DSDocTitle
      Detail = DSDocInside
    end
    object DocPrint: TFIBMasterDetailPrint
      Caption = 'Печать'
      ImageIndex = 8
      Master = DSDocTitle
      Detail = DSDocInside
    end
    object DocSaveByEdited: TAction
      Caption = 'Сохранить'
      OnUpdate = DocSaveByEditedUpdate
    end
    object DocCancelByEdited: TAction
      Caption = 'Отменить'
      OnUpdate = DocCancelByEditedUpdate
    end
    object DocPrintByEdited: TAction
      Caption = 'Печать'
      ImageIndex = 8
      OnUpdate = DocPrintByEditedUpdate
    end
    object DcoClose: TAction
      Caption = 'Закрыть'
      OnExecute = DcoCloseExecute
    end
    object DocWizard: TAction
      Caption = 'Wizard'
      Visible = False
    end
    object ImportXLS: TAction
      Caption = 'Импорт документа'
      ImageIndex = 11
    end
    object Exportxls: TAction
      Caption = 'Экспорт документа'
      ImageIndex = 10
    end
  end
  object dxBarManager1: TdxBarManager
    Images = ToolsImages
    Bars = <
      item
        Caption = 'Документ'
        DockControl = dxBarDockControl1
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonDocSave
          end
          item
            Item = dxBarButtonDocCancel
          end
          item
            Item = dxBarButtonDocPrint
          end
          item
            BeginGroup = True
            Item = dxBarButtonDocWizard
          end
          item
            BeginGroup = True
            Item = dxBarButtonDcoClose
          end>
      end
      item
        Caption = 'Содержание документа'
        DockControl = dxBarDockControl2
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonDocAppend
          end
          item
            Item = dxBarButtonDocEdit
          end
          item
            Item = dxBarButtonDocDelete
          end>
      end>
  end
  object dxBarButtonDocSave: TdxBarButton
    Action = DocSave
  end
  object dxBarButtonDocCancel: TdxBarButton
    Action = DocCancel
  end
  object dxBarButtonDocPrint: TdxBarButton
    Action = DocPrint
  end
  object dxBarButtonDocWizard: TdxBarButton
    Action = DocWizard
  end
  object dxBarButtonDcoClose: TdxBarButton
    Action = DcoClose
  end
  object dxBarButtonDocAppend: TdxBarButton
    Action = DocAppend
  end
  object dxBarButtonDocEdit: TdxBarButton
    Action = DocEdit
  end
  object dxBarButtonDocDelete: TdxBarButton
    Action = DocDelete
  end
  object dxBarButtonDocSaveByEdited: TdxBarButton
    Action = DocSaveByEdited
  end
  object dxBarButtonDocCancelByEdited: TdxBarButton
    Action = DocCancelByEdited
  end
  object dxBarButtonDocPrintByEdited: TdxBarButton
    Action = DocPrintByEdited
  end
  object PopupMenu1: TPopupMenu
    Images = ToolsImages
    object PopupMenu1DocAppend: TMenuItem
      Action = DocAppend
    end
    object PopupMenu1DocEdit: TMenuItem
      Action = DocEdit
    end
    object PopupMenu1DocDelete: TMenuItem
      Action = DocDelete
    end
  end
end
