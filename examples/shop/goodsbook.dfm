component-text 1
object GoodsBook: Tfrmtreeguide
  Width = 960
  Height = 560
  Caption = 'Goods book'
  FormStyle = fsMDIChild
  MDIParams.MDIWindowsBarIndex = 1
  MDIParams.MDIMenuList = MainForm.WindowList
  MDIParams.MDIMenuCaption = 'Goods book'
  MDIParams.MDIButtonCaption = 'Goods book'
  KeyPreview = True
  OnKeyPress = FormKeyPress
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
      Caption = 'Справочник'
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
  object PanelLeft: TPanel
    Align = alLeft
    Width = 320
    BevelOuter = bvNone
    object dxBarDockControl1: TdxBarDockControl
      Align = alTop
      Height = 26
    end
    object GroupsTreeList: TcxDBTreeList
      Align = alClient
      DataController.DataSource = DSGroupsDataSet
      DataController.KeyField = 'IDKEY'
      DataController.ParentField = 'IDPARENT'
      RootValue = 255
      DragMode = dmAutomatic
      OptionsView.Headers = False
      OptionsSelection.MultiSelect = True
      OptionsBehavior.IncSearch = True
      PopupMenu = GroupsPopupMenu
    end
  end
  object cxSplitter1: TcxSplitter
    Align = alLeft
    Width = 5
    Control = PanelLeft
  end
  object cxPageControl1: TcxPageControl
    Align = alClient
    HideTabs = True
    object cxTabSheet1: TcxTabSheet
      Caption = 'Список'
      object dxBarDockControl2: TdxBarDockControl
        Align = alTop
        Height = 26
      end
      object SearchGroupBox: TGroupBox
        Align = alTop
        Height = 56
        Caption = 'Панель поиска'
        Visible = False
        object SearchFieldsLabel: TLabel
          Left = 10
          Top = 24
          Caption = 'Наийти в'
        end
        object cxFieldsComboBox: TcxComboBox
          Left = 80
          Top = 20
          Width = 180
          Hint = 'Поле, по которому будет произведен поиск'
          Properties.DropDownListStyle = lsFixedList
        end
        object SearchtextLabel: TLabel
          Left = 276
          Top = 24
          Caption = 'Фрагмент'
        end
        object cxSearchText: TcxButtonEdit
          Left = 346
          Top = 20
          Width = 240
          Properties.OnButtonClick = cxSearchTextPropertiesButtonClick
          Hint = 'Введите фрагмент для поиска и нажмите клавишу Enter или кнопку с биноклем. Условием поиска будет наличие фрагмента в указанном поле.'
          Properties.Buttons = <
            item
              Default = True
              Kind = bkGlyph
            end>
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
          OptionsSelection.MultiSelect = True
          OptionsBehavior.IncSearch = True
          OnDblClick = GridListDblClick
          DataController.Summary.FooterSummaryItems = <
            item
              Kind = skCount
              Column = GridListNAME
              Format = '0 articles'
            end>
          object GridListNAME: TcxGridDBBandedColumn
            Caption = 'Article'
            Width = 260
            DataBinding.FieldName = 'NAME'
          end
          object GridListCODE: TcxGridDBBandedColumn
            Caption = 'Bar code'
            Width = 130
            DataBinding.FieldName = 'CODE'
          end
          object GridListUNIT: TcxGridDBBandedColumn
            Caption = 'Unit'
            Width = 50
            DataBinding.FieldName = 'UNIT'
          end
          object GridListPRICE: TcxGridDBBandedColumn
            Caption = 'Price'
            Width = 90
            DataBinding.FieldName = 'PRICE'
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
    SelectSQL = (
      'SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY NAME')
    AutoUpdateOptions.UpdateTableName = 'GROUPS'
    AutoUpdateOptions.KeyFields = 'IDKEY'
    AutoUpdateOptions.GeneratorName = 'GEN_GROUPS'
    AutoUpdateOptions.WhenGetGenID = 0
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
      'SELECT G.ID, G.IDGROUP, G.NAME, G.CODE, G.UNIT, G.PRICE FROM GOODS G'
      'WHERE G.IDGROUP = :IDKEY ORDER BY G.NAME')
    AutoUpdateOptions.UpdateTableName = 'GOODS'
    AutoUpdateOptions.KeyFields = 'ID'
    AutoUpdateOptions.GeneratorName = 'GEN_GOODS'
    AutoUpdateOptions.WhenGetGenID = 0
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    DataSource = DSGroupsDataSet
    Container = DataSetsContainer
    AutoCommit = True
  end
  object DSListDataSet: TDataSource
    DataSet = ListDataSet
  end
  object Searchdataset: TpFIBDataSet
    Database = ShopDB
    SelectSQL = (
      'SELECT G.ID, G.IDGROUP, G.NAME, G.CODE, G.UNIT, G.PRICE FROM GOODS G WHERE 1 = 0')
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
  object TreeImages: TImageList
  end
  object ActionList1: TActionList
    Images = ToolsImages
    object AddRoot: TFIBDataSetAddRoot
      Caption = 'Создать группу'
      ImageIndex = 0
      Hint = 'Создать корневою группу. Группа будет добавлена в конец списка на первом уровне.'
      ShortCut = 16429
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
      AfterExecute = AddRootAfterExecute
    end
    object Addsub: TFIBDataSetAddSubRoot
      Caption = 'Создать подгруппу'
      ImageIndex = 1
      Hint = 'Добавить подгруппу для активной группы.'
      ShortCut = 49197
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
      AfterExecute = AddRootAfterExecute
    end
    object EditNode: TFIBDataSetEdit
      Caption = 'Переименовать'
      ImageIndex = 2
      Hint = 'Изменить название активной группе'
      ShortCut = 16499
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      AfterExecuteAsk = EditNodeAfterExecuteAsk
    end
    object DeleteNode: TFIBDataSetDelete
      Caption = 'Удалить'
      ImageIndex = 3
      Hint = 'Удалить активную группу и подчиненные подгруппы.'
      ShortCut = 16503
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
    end
    object AddList: TFIBDataSetAppend
      Caption = 'Добавить'
      ImageIndex = 4
      Hint = 'Добавить строку к списку'
      ShortCut = 16457
      DataSource = DSListDataSet
      GridView = GridList
    end
    object EditList: TFIBDataSetEdit
      Caption = 'Изменить'
      ImageIndex = 5
      Hint = 'Редактировать список'
      ShortCut = 115
      DataSource = DSListDataSet
      GridView = GridList
    end
    object DeleteList: TFIBDataSetDelete
      Caption = 'Удалить'
      ImageIndex = 6
      Hint = 'Удалить выделенные строки. Команда удаления будет применена к каждой выделенной строке отдельно. Если в процессе удаления возникнет ошибка, процесс удаления будет остановлен.'
      ShortCut = 119
      DataSource = DSListDataSet
      GridView = GridList
    end
    object Search: TAction
      Caption = 'Поиск'
      ImageIndex = 7
      Hint = 'Отобразить поисковую панель'
      ShortCut = 118
      OnExecute = SearchExecute
    end
    object ExportXls: TAction
      Caption = 'Экспорт данных'
      ImageIndex = 10
      Hint = 'Экспорт данных в Excel, OpenOffice. Экспорт данных использует технологию OLE Automation. На Вашей рабочей станции должно быть установлено одно из указаных приложений'
    end
    object ImportXls: TAction
      Caption = 'Импорт данных'
      ImageIndex = 11
      Hint = 'Импорт данных из Excel, OpenOffice. Импорт данных использует технологию OLE Automation. На Вашей рабочей станции должно быть установлено одно из указаных приложений'
    end
    object Print: TAction
      Caption = 'Быстрая печать'
      ImageIndex = 8
      Hint = 'Печать данных, которые отображены в табличном элементе просмотра'
      ShortCut = 16464
      OnExecute = PrintExecute
    end
    object HelpOnHelp: THelpOnHelp
      Caption = 'Справка'
      ImageIndex = 9
      ShortCut = 112
    end
  end
  object dxBarManager1: TdxBarManager
    Images = ToolsImages
    Bars = <
      item
        Caption = 'Группы'
        DockControl = dxBarDockControl1
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonAddRoot
          end
          item
            Item = dxBarButtonAddsub
          end
          item
            Item = dxBarButtonEditNode
          end
          item
            Item = dxBarButtonDeleteNode
          end
          item
            BeginGroup = True
            Item = ViewStyleCombo
          end>
      end
      item
        Caption = 'Список'
        DockControl = dxBarDockControl2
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
          end
          item
            BeginGroup = True
            Item = dxBarButtonSearch
          end
          item
            BeginGroup = True
            Item = dxBarButtonHelp
          end>
      end>
  end
  object dxBarButtonAddRoot: TdxBarButton
    Action = AddRoot
  end
  object dxBarButtonAddsub: TdxBarButton
    Action = Addsub
  end
  object dxBarButtonEditNode: TdxBarButton
    Action = EditNode
  end
  object dxBarButtonDeleteNode: TdxBarButton
    Action = DeleteNode
  end
  object ViewStyleCombo: TdxBarCombo
    Caption = 'Просмотр'
    Hint = 'Просмотр данных в разрезе групп'
    Width = 150
    OnChange = ViewStyleComboChange
    Items = (
      'По выбранной группе'
      'По вложенным группам'
      'Без групп')
    ItemIndex = 0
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
  object dxBarButtonSearch: TdxBarButton
    Action = Search
    ButtonStyle = bsChecked
  end
  object dxBarButtonHelp: TdxBarButton
    Action = HelpOnHelp
  end
  object GroupsPopupMenu: TPopupMenu
    Images = ToolsImages
    object miAddRoot: TMenuItem
      Action = AddRoot
    end
    object miAddsub: TMenuItem
      Action = Addsub
    end
    object miEditNode: TMenuItem
      Action = EditNode
    end
    object miDeleteNode: TMenuItem
      Action = DeleteNode
    end
  end
  object ListPopupMenu: TPopupMenu
    Images = ToolsImages
    object miAddList: TMenuItem
      Action = AddList
    end
    object miEditList: TMenuItem
      Action = EditList
    end
    object miDeleteList: TMenuItem
      Action = DeleteList
    end
    object miLine1: TMenuItem
      Caption = '-'
    end
    object miSearch: TMenuItem
      Action = Search
    end
    object miLine2: TMenuItem
      Caption = '-'
    end
    object miExportXls: TMenuItem
      Action = ExportXls
    end
    object miImportXls: TMenuItem
      Action = ImportXls
    end
    object miLine3: TMenuItem
      Caption = '-'
    end
    object miPrint: TMenuItem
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
    Components = <
      item
        Component = AddRoot
        Properties = (
          'ShortCut')
      end
      item
        Component = Addsub
        Properties = (
          'ShortCut')
      end
      item
        Component = EditNode
        Properties = (
          'ShortCut')
      end
      item
        Component = DeleteNode
        Properties = (
          'ShortCut')
      end
      item
        Component = AddList
        Properties = (
          'ShortCut')
      end
      item
        Component = EditList
        Properties = (
          'ShortCut')
      end
      item
        Component = DeleteList
        Properties = (
          'ShortCut')
      end
      item
        Component = Search
        Properties = (
          'ShortCut')
      end
      item
        Component = Print
        Properties = (
          'ShortCut')
      end>
  end
end
