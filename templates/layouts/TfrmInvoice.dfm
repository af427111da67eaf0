component-text 1
object frmInvoice: TfrmInvoice
  Width = 900
  Height = 600
  Caption = 'Документ'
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
        Caption = 'Документ'
        object TitleLayoutControl: TdxLayoutControl
          Align = alClient
          object dxLayoutGroup1: TdxLayoutGroup
            ShowCaption = False
          end
        end
      end
      object cxTabSheet2: TcxTabSheet
        Caption = 'Дополнительно'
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
      OptionsView.BandHeaders = False
      OptionsView.Footer = True
    end
  end
  object pFIBTransaction1: TpFIBTransaction
    TRParams = (
      'read'
      'read_committed'
      'rec_version'
      'nowait')
    Timeout = 600000
  end
  object pFIBTransaction2: TpFIBTransaction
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
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = InvoiceContainer
  end
  object DSDocTitle: TDataSource
    DataSet = DocTitle
  end
  object DocInside: TpFIBDataSet
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    DataSource = DSDocTitle
    Container = InvoiceContainer
  end
  object DSDocInside: TDataSource
    DataSet = DocInside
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
      Master = DSDocTitle
      Detail = DSDocInside
    end
    object DocCancel: TFIBMasterDetailCancel
      Caption = 'Отменить'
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
      Caption = 'Мастер'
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
