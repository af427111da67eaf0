component-text 1
object frmGuide: TfrmGuide
  Width = 800
  Height = 560
  Caption = 'Справочник'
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
      OnClick = StayOnTopExecute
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
  object dxBarDockControl1: TdxBarDockControl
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
      Hint = 'Введите фрагмент для поиска и нажмите клавишу Enter или кнопку с биноклем. Условием поиска будет наличие фрагмента в указанном поле.'
      Properties.Buttons = <
        item
          Default = True
          Kind = bkGlyph
        end>
    end
  end
  object cxGrid1: TcxGrid
    Align = alClient
    PopupMenu = ListPopupMenu
    object GridList: TcxGridDBBandedTableView
      DataController.DataSource = DSListDataSet
      OptionsView.GroupByBox = False
      OptionsView.BandHeaders = False
      OptionsSelection.MultiSelect = True
      OptionsBehavior.IncSearch = True
      OnDblClick = GridListDblClick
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
  object DataSetsContainer: TDataSetsContainer
  end
  object ListDataSet: TpFIBDataSet
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = DataSetsContainer
    AutoCommit = True
  end
  object DSListDataSet: TDataSource
    DataSet = ListDataSet
  end
  object SearchDataSet: TpFIBDataSet
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    Container = DataSetsContainer
  end
  object ToolsImages: TImageList
  end
  object TreeImages: TImageList
  end
  object ActionList1: TActionList
    Images = ToolsImages
    object Addlist: TFIBDataSetAppend
      Caption = 'Добавить'
      ImageIndex = 4
      Hint = 'Добавить строку к списку'
      ShortCut = 16429
      DataSource = DSListDataSet
      GridView = GridList
      ShowDialog = True
    end
    object EditList: TFIBDataSetEdit
      Caption = 'Изменить'
      ImageIndex = 5
      Hint = 'Редактировать список'
      ShortCut = 115
      DataSource = DSListDataSet
      GridView = GridList
      ShowDialog = True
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
        Caption = 'Список'
        DockControl = dxBarDockControl1
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonAddlist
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
  object dxBarButtonAddlist: TdxBarButton
    Action = Addlist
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
  object ListPopupMenu: TPopupMenu
    Images = ToolsImages
    object ListPopupMenuAddlist: TMenuItem
      Action = Addlist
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
    object ListPopupMenuSearch: TMenuItem
      Action = Search
    end
    object ListPopupMenuLine2: TMenuItem
      Caption = '-'
    end
    object ListPopupMenuExportxls: TMenuItem
      Action = Exportxls
    end
    object ListPopupMenuImportxls: TMenuItem
      Action = Importxls
    end
    object ListPopupMenuLine3: TMenuItem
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
    Components = <
      item
        Component = Addlist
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
