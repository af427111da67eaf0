component-text 1
object Receipts: TfrmPeriodList
  Width = 960
  Height = 600
  Caption = 'Receipts'
  FormStyle = fsMDIChild
  MDIParams.MDIWindowsBarIndex = 1
  MDIParams.MDIMenuList = MainForm.WindowList
  MDIParams.MDIMenuCaption = 'Receipts'
  MDIParams.MDIButtonCaption = 'Receipts'
  object TitlePanel: TPanel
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
      Caption = 'Список документов'
      Font.Style = [fsBold]
      ParentFont = False
    end
  end
  object ModalPanel: TPanel
    Align = alBottom
    Height = 38
    BevelOuter = bvNone
    Visible = False
    object CheckOnTop: TCheckBox
      Left = 8
      Top = 10
      Width = 220
      Caption = 'Закрепить окно'
      Hint = 'Окно не будет закрываться при выборе элемента или нажатии на кнопку OK'
    end
    object ModalPanelRight: TPanel
      Align = alRight
      Width = 190
      BevelOuter = bvNone
      object B_ok: TButton
        Left = 8
        Top = 6
        Width = 84
        Caption = 'Ok'
        Default = True
        ModalResult = 1
      end
      object b_cancel: TButton
        Left = 98
        Top = 6
        Width = 84
        Caption = 'Отмена'
        Cancel = True
        ModalResult = 2
      end
    end
  end
  object Panelleft: TPanel
    Align = alLeft
    Width = 250
    BevelOuter = bvNone
    object dxNavBarForm: TdxNavBar
      Align = alTop
      Height = 190
      object dxLayoutControl1: TdxLayoutControl
        Align = alClient
        object ComboPeriodFast: TcxComboBox
          Properties.DropDownListStyle = lsFixedList
          Properties.DropDownRows = 13
          Properties.OnChange = ComboPeriodFastPropertiesChange
        end
        object ComboPeriod: TcxPeriodEdit
          Properties.OnChange = ComboPeriodPropertiesChange
        end
        object cxFieldsComboBox: TcxComboBox
          Hint = 'Поле, по которому будет произведен поиск'
          Properties.DropDownListStyle = lsFixedList
        end
        object cxSearchText: TcxButtonEdit
          Hint = 'Введите фрагмент для поиска и намите клавишу Enter или кнопку с биноклем. Условием поиска будет наличие фрагмента в указанном поле.'
          Properties.Buttons = <
            item
              Default = True
              Kind = bkGlyph
            end>
        end
        object dxLayoutControl1Group3: TdxLayoutGroup
          Caption = 'Период просмотра'
          object dxLayoutControl1Item4: TdxLayoutItem
            ShowCaption = False
            Control = ComboPeriodFast
          end
          object dxLayoutControl1Item5: TdxLayoutItem
            ShowCaption = False
            Control = ComboPeriod
          end
        end
        object dxLayoutControl1Group2: TdxLayoutGroup
          Caption = 'Панель поиска'
          object dxLayoutControl1Item2: TdxLayoutItem
            Caption = 'Найти в'
            Control = cxFieldsComboBox
          end
          object dxLayoutControl1Item3: TdxLayoutItem
            Caption = 'Фрагмент'
            Control = cxSearchText
          end
        end
      end
    end
    object cxSplitterView: TcxSplitter
      AlignSplitter = salTop
      Height = 5
      Control = dxNavBarForm
    end
    object GroupsTreeList: TcxDBTreeList
      Align = alClient
      Visible = False
      DataController.DataSource = DSGroupsDataSet
      DataController.KeyField = 'IDKEY'
      DataController.ParentField = 'IDPARENT'
      RootValue = 255
      OptionsView.Headers = False
      OptionsSelection.MultiSelect = True
      OptionsBehavior.IncSearch = True
      PopupMenu = GroupsPopupMenu
    end
  end
  object cxSplitter1: TcxSplitter
    Align = alLeft
    Width = 5
    Control = Panelleft
  end
  object cxPageControl: TcxPageControl
    Align = alClient
    HideTabs = True
    object cxTabSheet1: TcxTabSheet
      Caption = 'Список'
      object dxBarDockControl1: TdxBarDockControl
        Align = alTop
        Height = 26
      end
      object SearchPanel: TPanel
        Align = alBottom
        Height = 28
        BevelOuter = bvNone
        Visible = False
        object SearchCloseC: TLabel
          Left = 8
          Top = 7
          Caption = 'Закрыть поисковую панель'
        end
        object SearchCloseB: TButton
          Left = 220
          Top = 2
          Width = 28
          Caption = '✕'
          Hint = 'Закрыть поисковую панель'
        end
      end
      object PanelBottom: TPanel
        Align = alBottom
        Height = 150
        BevelOuter = bvNone
        object dxOutlookDetails: TPanel
          Align = alTop
          Height = 22
          Alignment = taLeftJustify
          Caption = '  ▾'
          BevelOuter = bvNone
          Color = 14737632
          OnClick = dxOutlookDetailsClick
        end
        object PagesDetails: TcxPageControl
          Align = alClient
        end
      end
      object cxSplitterBottom: TcxSplitter
        AlignSplitter = salBottom
        Height = 5
        Control = PanelBottom
      end
      object cxGrid1: TcxGrid
        Align = alClient
        PopupMenu = ListPopupMenu
        object GridList: TcxGridDBBandedTableView
          DataController.DataSource = DSListDataSet
          OptionsView.GroupByBox = False
          OptionsView.BandHeaders = False
          OptionsView.Footer = True
          OptionsBehavior.IncSearch = True
          OnDblClick = GridListDblClick
          DataController.Summary.FooterSummaryItems = <
            item
              Kind = skCount
              Column = GridListNUM
              Format = '0 receipts'
            end
            item
              Kind = skSum
              Column = GridListTOTAL
              Format = '0.00'
            end>
          object GridListDOCDATE: TcxGridDBBandedColumn
            Caption = 'Date'
            Width = 100
            DataBinding.FieldName = 'DOCDATE'
            PropertiesClassName = 'TcxDateEditProperties'
          end
          object GridListNUM: TcxGridDBBandedColumn
            Caption = 'Number'
            Width = 100
            DataBinding.FieldName = 'NUM'
          end
          object GridListCUSTOMER: TcxGridDBBandedColumn
            Caption = 'Customer'
            Width = 240
            DataBinding.FieldName = 'CUSTOMER'
          end
          object GridListLINES: TcxGridDBBandedColumn
            Caption = 'Lines'
            Width = 60
            DataBinding.FieldName = 'LINES'
          end
          object GridListTOTAL: TcxGridDBBandedColumn
            Caption = 'Total'
            Width = 100
            DataBinding.FieldName = 'TOTAL'
            PropertiesClassName = 'TcxCurrencyEditProperties'
          end
        end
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
  object DataSetsContainer: TDataSetsContainer
  end
  object GroupsDataSet: TpFIBDataSet
    Database = ShopDB
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = DataSetsContainer
    AutoCommit = True
  end
  object DSGroupsDataSet: TDataSource
    DataSet = GroupsDataSet
  end
  object ListDataSet: TpFIBDataSet
    Database = ShopDB
    SelectSQL = (
      'SELECT R.ID, R.DOCDATE, R.NUM, R.CUSTOMER, R.TOTAL,'
      ' (SELECT COUNT(*) FROM RECEIPT_LINES L WHERE L.IDRECEIPT = R.ID) AS LINES'
      ' FROM RECEIPTS R WHERE R.DOCDATE BETWEEN :D1 AND :D2 ORDER BY R.DOCDATE, R.ID')
    AutoUpdateOptions.UpdateTableName = 'RECEIPTS'
    AutoUpdateOptions.KeyFields = 'ID'
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = DataSetsContainer
    AutoCommit = True
  end
  object DSListDataSet: TDataSource
    DataSet = ListDataSet
  end
  object Searchdataset: TpFIBDataSet
    Database = ShopDB
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = DataSetsContainer
    AutoCommit = True
  end
  object DSSearchdataset: TDataSource
    DataSet = Searchdataset
  end
  object ToolsImages: TImageList
  end
  object BarSmallImageList: TImageList
  end
  object BarBigImageList: TImageList
    Width = 32
    Height = 32
  end
  object TreeImages: TImageList
  end
  object ActionList1: TActionList
    Images = ToolsImages
    object AddRoot: TFIBDataSetAddRoot
      Caption = 'Создать группу'
      ImageIndex = 0
      Hint = 'Создать корневою группу. Группа будет добавлена в конец списка на первом уровне.'
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
    end
    object AddSub: TFIBDataSetAddSubRoot
      Caption = 'Создать подгруппу'
      ImageIndex = 1
      Hint = 'Добавить подгруппу для активной группы.'
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
    end
    object EditNode: TFIBDataSetEdit
      Caption = 'Переименовать'
      ImageIndex = 2
      Hint = 'Изменить название активной группе'
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
    end
    object DeleteNode: TFIBDataSetDelete
      Caption = 'Удалить'
      ImageIndex = 3
      Hint = 'Удалить активную группу и подчиненные подгруппы.'
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
    end
    object AddList: TAction
      Caption = 'Добавить'
      ImageIndex = 4
      OnExecute = AddListExecute
    end
    object EditList: TAction
      Caption = 'Изменить'
      ImageIndex = 5
      OnExecute = EditListExecute
    end
    object DeleteList: TFIBDataSetDelete
      Caption = 'Удалить'
      ImageIndex = 6
      Hint = 'Удалить выделенные строки. Команда удаления будет применена к каждой выделенной строке отдельно. Если в процессе удаления возникнет ошибка, процесс удаления будет остановлен.'
      DataSource = DSListDataSet
      GridView = GridList
    end
    object Exportxls: TAction
      Caption = 'Экспорт данных'
      ImageIndex = 10
      Hint = 'Экспорт данных в Excel, OpenOffice. Экспорт данных использует технологию OLE Automation. На Вашей рабочей станции должно находиться одно из указанных приложений'
    end
    object Importxls: TAction
      Caption = 'Импорт данных'
      ImageIndex = 11
      Hint = 'Импорт данных из Excel, OpenOffice. Импорт данных использует технологию OLE Automation. На Вашей рабочей станции должно находиться одно из указанных приложений'
    end
    object Print: TAction
      Caption = 'Быстрая печать'
      ImageIndex = 8
      Hint = 'Печать данных, которые отображены в табличном элементе просмотра'
      OnExecute = PrintExecute
    end
    object HelpOnHelp: THelpOnHelp
      Caption = 'Справка'
      ImageIndex = 9
    end
  end
  object dxBarManager: TdxBarManager
    Images = ToolsImages
    Bars = <
      item
        Caption = 'Список'
        DockControl = dxBarDockControl1
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonAddList
          end
          item
            Item = dxBarButtonEditList
          end
          item
            Item = dxBarButtonDeleteList
          end>
      end>
  end
  object dxBarButtonAddList: TdxBarButton
    Action = AddList
  end
  object dxBarButtonEditList: TdxBarButton
    Action = EditList
  end
  object dxBarButtonDeleteList: TdxBarButton
    Action = DeleteList
  end
  object GroupsPopupMenu: TPopupMenu
    Images = ToolsImages
    object GroupsPopupMenuAddRoot: TMenuItem
      Action = AddRoot
    end
    object GroupsPopupMenuAddSub: TMenuItem
      Action = AddSub
    end
    object GroupsPopupMenuEditNode: TMenuItem
      Action = EditNode
    end
    object GroupsPopupMenuDeleteNode: TMenuItem
      Action = DeleteNode
    end
  end
  object ListPopupMenu: TPopupMenu
    Images = ToolsImages
    object ListPopupMenuAddList: TMenuItem
      Action = AddList
    end
    object ListPopupMenuEditList: TMenuItem
      Action = EditList
    end
    object ListPopupMenuDeleteList: TMenuItem
      Action = DeleteList
    end
    object ListPopupMenuLine1: TMenuItem
      Caption = '-'
    end
    object ListPopupMenuExportxls: TMenuItem
      Action = Exportxls
    end
    object ListPopupMenuImportxls: TMenuItem
      Action = Importxls
    end
    object ListPopupMenuLine2: TMenuItem
      Caption = '-'
    end
    object ListPopupMenuPrint: TMenuItem
      Action = Print
    end
  end
  object dxComponentPrinter1: TdxComponentPrinter
    CurrentLink = dxComponentPrinter1Link1
    object dxComponentPrinter1Link1: TdxGridReportLink
      Component = cxGrid1
    end
  end
  object cxPropertiesStore: TcxPropertiesStore
    Active = False
  end
end
